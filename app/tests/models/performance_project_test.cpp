/*
 * Checks the JSON form of performance projects, their layers and the layers' effects, along with
 * the small queries on these types. The table tests read a row's input into a record, write it
 * back and compare the text; a row that must not read expects "fails: " and the path of the bad
 * key instead. Layers and effects are written sparsely, so many rows check which keys are left
 * out. The separate tests cover what one such comparison can't show, such as fresh ids, values
 * lost between two saves, equality and hashing.
 */
#include "models/performance_project.h"

#include <QSet>

#include "record_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unordered_set>

namespace {

using namespace recordrows;


// ---- Layers ----

const std::string kLayerHead = R"({"id":"t1","name":"Vox","fileName":"a.m4a","durationMs":1000)";

// The written layer: head, then the always-written keys with the given volume, then extra keys.
std::string layer(const std::string& volumeAndPan, const std::string& tail = {})
{
    // kLayerHead has no closing brace, so that keys can follow it; the brace is added last.
    // volumeAndPan must contain volume, which is written for every layer, and pan only where it
    // isn't zero.
    return kLayerHead + R"(,"muted":false,"offsetMs":0,)" + volumeAndPan +
           R"(,"trimStartMs":0,"trimEndMs":0,"fadeInMs":0,"fadeOutMs":0)" + tail + "}";
}

// extra must not be empty, or the text ends in a stray comma. It may repeat a key of the head, and
// the later one counts: a durationMs of 1500.9 overrides the 1000 in kLayerHead and is written as
// 1500.
std::string layerIn(const std::string& extra) { return kLayerHead + "," + extra + "}"; }

class DemoTrackJson : public ::testing::TestWithParam<Row> {};

TEST_P(DemoTrackJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<DemoTrack>(GetParam().input), GetParam().expected);
}

// Volume is held to 0 through 1 and pan to -1 through 1, so 1.7 and -3 are written as 1.0 and
// -1.0. Some effect settings are written only beside the value that switches them on: reverbSize
// needs a non-zero reverb, modAmount a modType, delayFeedback and delayMix a non-zero delayMs.
// That is why the tone-only row loses its reverbSize and modAmount. leadInMs is a whole number,
// 250.9 becoming 250, while delayMs is a real, 250 becoming 250.0.
INSTANTIATE_TEST_SUITE_P(
    Table, DemoTrackJson,
    ::testing::Values(
        Row{"minimal", kLayerHead + "}", layer(R"("volume":1.0)")},
        Row{"defaults_written_sparsely",
            layerIn(R"("pan":0,"enhance":false,"leadInMs":0,"previousTakes":[],"effects":{},"loopSpec":null)"),
            layer(R"("volume":1.0)")},
        Row{"pan_between_volume_and_trim", layerIn(R"("pan":-0.25,"volume":0.8)"), layer(R"("volume":0.8,"pan":-0.25)")},
        Row{"volume_and_pan_clamped_high_low", layerIn(R"("volume":1.7,"pan":-3)"), layer(R"("volume":1.0,"pan":-1.0)")},
        Row{"volume_and_pan_clamped_low_high", layerIn(R"("volume":-0.2,"pan":2)"), layer(R"("volume":0.0,"pan":1.0)")},
        Row{"numbers_truncated",
            layerIn(R"("durationMs":1500.9,"offsetMs":250.5,"trimStartMs":10.2,"trimEndMs":20.7,"fadeInMs":5.5,"fadeOutMs":6.6,"muted":true)"),
            R"({"id":"t1","name":"Vox","fileName":"a.m4a","durationMs":1500,"muted":true,"offsetMs":250,"volume":1.0,"trimStartMs":10,"trimEndMs":20,"fadeInMs":5,"fadeOutMs":6})"},
        Row{"effects_tone_only", layerIn(R"("effects":{"tone":"warm","reverbSize":0.9,"modAmount":0.2})"),
            layer(R"("volume":1.0)", R"(,"effects":{"tone":"warm"})")},
        Row{"effects_chorus", layerIn(R"("effects":{"modType":"chorus","modAmount":0.5})"),
            layer(R"("volume":1.0)", R"(,"effects":{"modType":"chorus","modAmount":0.5})")},
        Row{"effects_inactive_reverb_not_written", layerIn(R"("effects":{"reverb":0,"reverbSize":0.9})"),
            layer(R"("volume":1.0)")},
        Row{"effects_all_in_table_order",
            layerIn(R"("effects":{"delayMix":0.4,"delayFeedback":0.5,"delayMs":250,"modAmount":0.3,"modType":"flanger","compress":0.6,"tone":"radio","reverbSize":0.7,"reverb":0.2,"cleanup":true})"),
            layer(R"("volume":1.0)",
                  R"(,"effects":{"cleanup":true,"reverb":0.2,"reverbSize":0.7,"tone":"radio","compress":0.6,"modType":"flanger","modAmount":0.3,"delayMs":250.0,"delayFeedback":0.5,"delayMix":0.4})")},
        Row{"effects_delay_off_drops_its_settings",
            layerIn(R"("effects":{"delayMs":0,"delayFeedback":0.9,"delayMix":0.9,"cleanup":false,"compress":0.1})"),
            layer(R"("volume":1.0)", R"(,"effects":{"compress":0.1})")},
        Row{"sparse_extras_in_table_order",
            layerIn(R"("loopRole":"bass","loopGroupId":"g","loopSpec":"4x","previousTakes":["t1.m4a","t2.m4a"],"leadInMs":250.9,"enhance":true)"),
            layer(R"("volume":1.0)",
                  R"(,"enhance":true,"leadInMs":250,"previousTakes":["t1.m4a","t2.m4a"],"loopSpec":"4x","loopGroupId":"g","loopRole":"bass")")},
        Row{"previous_takes_with_number", layerIn(R"("previousTakes":["t1.m4a",3])"), "fails: previousTakes[1]"},
        Row{"effects_not_object", layerIn(R"("effects":"warm")"), "fails: effects"},
        Row{"effects_value_wrong_type", layerIn(R"("effects":{"reverb":"lots"})"), "fails: effects.reverb"},
        Row{"duration_text", layerIn(R"("durationMs":"1s")"), "fails: durationMs"},
        Row{"muted_number", layerIn(R"("muted":1)"), "fails: muted"},
        Row{"loop_key_number", layerIn(R"("loopSpec":4)"), "fails: loopSpec"}),
    rowName);

TEST(DemoTrack, EmptyObjectIsTrackWithFreshId)
{
    // Unlike a project, a layer has no required key: reading an empty object succeeds with
    // defaults and makes a new id each time, so the id has to be taken out below before the fixed
    // text is compared.
    const DemoTrack a = DemoTrack::fromJson(Json::object());
    const DemoTrack b = DemoTrack::fromJson(Json::object());
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_NE(a.id, b.id);

    Json written = a.toJson();
    EXPECT_EQ(written.at("id"), a.id.toStdString());
    written.erase("id");
    EXPECT_EQ(jsonwrite::dump(written),
              R"({"name":"Track","fileName":"","durationMs":0,"muted":false,"offsetMs":0,"volume":1.0,"trimStartMs":0,"trimEndMs":0,"fadeInMs":0,"fadeOutMs":0})");
}

TEST(DemoTrack, RoomSizeOfInactiveReverbDoesNotSurviveSave)
{
    // Reading keeps the 0.9, since nothing is dropped until the save. toJson then leaves the
    // reverb settings out because a reverb of 0 is inactive, and the second read fills in the
    // default size of 0.5.
    const DemoTrack read = DemoTrack::fromJson(Json::parse(R"({"effects":{"reverb":0,"reverbSize":0.9}})"));
    EXPECT_EQ(read.effects.reverbSize, 0.9);
    EXPECT_FALSE(read.effects.isActive());

    const DemoTrack again = DemoTrack::fromJson(read.toJson());
    EXPECT_EQ(again.effects.reverbSize, 0.5);
    EXPECT_EQ(again.effects, TrackEffects::defaults());
}

TEST(DemoTrack, DurationIsMilliseconds)
{
    EXPECT_EQ(DemoTrack{.durationMs = 1500}.duration(), std::chrono::milliseconds(1500));
}

// ---- Effects ----

TEST(TrackEffects, NullReadsAsDefaultsAndNonObjectFails)
{
    EXPECT_EQ(TrackEffects::fromJson(Json(nullptr)), TrackEffects::defaults());
    EXPECT_EQ(TrackEffects::fromJson(Json::object()), TrackEffects::defaults());
    EXPECT_THROW(TrackEffects::fromJson(Json(5)), RecordReadError);
    EXPECT_EQ(jsonwrite::dump(TrackEffects::defaults().toJson()), "{}");
}

// One value per field, each differing from the defaults in that field only.
const TrackEffects kOneFieldChanged[] = {
    {.cleanup = true},
    {.reverb = 0.4},
    {.reverbSize = 0.9},
    {.tone = QStringLiteral("warm")},
    {.compress = 0.2},
    {.modType = QStringLiteral("flanger")},
    {.modAmount = 0.7},
    {.delayMs = 300},
    {.delayFeedback = 0.6},
    {.delayMix = 0.5},
};

TEST(TrackEffects, EqualityAndHashCoverAllTenFields)
{
    // Both sets start with one element, because TrackEffects{} equals defaults(). The ten values,
    // each changed in a different field, bring the size to 11; a field left out of the comparison
    // would make its value equal to the defaults and fail the check in the loop too.
    std::unordered_set<TrackEffects> stdSet{TrackEffects::defaults(), TrackEffects{}};
    QSet<TrackEffects> qSet{TrackEffects::defaults(), TrackEffects{}};
    for (const TrackEffects& e : kOneFieldChanged) {
        EXPECT_NE(e, TrackEffects::defaults()) << jsonwrite::dump(e.toJson());
        stdSet.insert(e);
        qSet.insert(e);
    }
    EXPECT_EQ(stdSet.size(), 11u);
    EXPECT_EQ(qSet.size(), 11);

    // Reals compare as numbers, so equal values must hash alike.
    const TrackEffects negativeZero{.reverb = -0.0, .delayMs = -0.0};
    EXPECT_EQ(negativeZero, TrackEffects::defaults());
    // -0.0 and 0.0 compare equal but differ in their bit patterns, so a hash over the raw bytes
    // would separate them and a set could hold both.
    EXPECT_EQ(qHash(negativeZero), qHash(TrackEffects::defaults()));
    EXPECT_EQ(std::hash<TrackEffects>{}(negativeZero), std::hash<TrackEffects>{}(TrackEffects::defaults()));
}

TEST(TrackEffects, ActiveOnlyThroughTheSixSwitches)
{
    // Entries match kOneFieldChanged by position, and the loop takes its length from that array,
    // so both must grow together or this one is read past its end. The true entries are cleanup,
    // reverb, tone, compress, modType and delayMs; reverbSize, modAmount, delayFeedback and
    // delayMix don't make the effects active on their own.
    const bool expected[] = {true, true, false, true, true, true, false, true, false, false};
    for (size_t i = 0; i < std::size(kOneFieldChanged); ++i)
        EXPECT_EQ(kOneFieldChanged[i].isActive(), expected[i]) << jsonwrite::dump(kOneFieldChanged[i].toJson());
    EXPECT_FALSE(TrackEffects::defaults().isActive());
}

TEST(TrackEffects, CopyWithReplacesGivenFieldsAndKeepsFeedback)
{
    const TrackEffects base{.reverb = 0.3, .modType = QStringLiteral("chorus"), .delayFeedback = 0.8};
    // Fields not named in the argument come from base, here reverb, modType and delayFeedback. The
    // feedback of 0.8 is carried over even though base has its delay at 0.
    const TrackEffects changed =
        base.copyWith({.cleanup = true, .tone = QStringLiteral("bright"), .delayMs = 120, .delayMix = 0.6});

    const TrackEffects expected{.cleanup = true,
                                .reverb = 0.3,
                                .tone = QStringLiteral("bright"),
                                .modType = QStringLiteral("chorus"),
                                .delayMs = 120,
                                .delayFeedback = 0.8,
                                .delayMix = 0.6};
    EXPECT_EQ(changed, expected);
    // An empty argument changes nothing. The call returns a new value, so base still has a delay
    // of 0 while the copy has 120.
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.delayMs, 0.0);
}

TEST(TrackEffects, KindFromName)
{
    // Matching ignores case and finds parts of words, as VOCALS and Singalong show. Precedence
    // matters: Lead gtr contains the gtr that makes Gtr 2 a guitar, yet has to come out as voice.
    // Names with no known part, Bass and the empty one included, give other.
    const std::pair<const char*, const char*> cases[] = {
        {"Lead gtr", "voice"},      {"Backing VOCALS", "voice"}, {"Harmony 2", "voice"},   {"Singalong", "voice"},
        {"Acoustic Guitar", "guitar"}, {"strummy", "guitar"},   {"Gtr 2", "guitar"},      {"Keys", "piano"},
        {"Grand Piano", "piano"},   {"Drums", "percussion"},     {"Shaker loop", "percussion"},
        {"Beatbox", "percussion"},  {"Clap", "percussion"},      {"Perc", "percussion"},   {"Bass", "other"},
        {"", "other"},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(TrackEffects::kindFromName(QString::fromUtf8(name)), QString::fromUtf8(kind)) << name;
}

// ---- Projects ----

const std::string kProjectStamps =
    R"("createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T11:00:00.000")";

class PerformanceProjectJson : public ::testing::TestWithParam<Row> {};

TEST_P(PerformanceProjectJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<PerformanceProject>(GetParam().input), GetParam().expected);
}

// Unset bpm, scrollSpeed and sourceNoteId are written as null, not left out like a layer's sparse
// keys. bpm is cut to a whole number, 120.7 to 120, while scrollSpeed stays real, 2 becoming 2.0.
// Takes need no type when read and get "audio" when written. A failure inside a layer carries the
// whole path: in tracks[1].previousTakes[0] the empty layer at index 0 has been read without
// error, and the number in the second layer's list is what fails.
INSTANTIATE_TEST_SUITE_P(
    Table, PerformanceProjectJson,
    ::testing::Values(
        Row{"minimal", R"({"id":"p1",)" + kProjectStamps + "}",
            R"({"id":"p1","title":"","artist":"","lyrics":"","bpm":null,"scrollSpeed":null,"sourceNoteId":null,"finished":false,"isSample":false,"tracks":[],"takes":[],)" +
                kProjectStamps + "}"},
        Row{"numbers_converted", R"({"id":"p1","bpm":120.7,"scrollSpeed":2,)" + kProjectStamps + "}",
            R"({"id":"p1","title":"","artist":"","lyrics":"","bpm":120,"scrollSpeed":2.0,"sourceNoteId":null,"finished":false,"isSample":false,"tracks":[],"takes":[],)" +
                kProjectStamps + "}"},
        Row{"layers_and_takes",
            R"({"takes":[{"id":"k1","createdAt":"2026-03-01T10:30:00.000","fileName":"take.m4a","durationMs":5000,"label":"Take 1"}],"tracks":[{"id":"t1","name":"Vox","fileName":"a.m4a","durationMs":1000,"pan":0.5}],"id":"p1","title":"Night Run","artist":"The Stags","lyrics":"[G]Go","sourceNoteId":"n1","finished":true,"isSample":true,)" +
                kProjectStamps + "}",
            R"({"id":"p1","title":"Night Run","artist":"The Stags","lyrics":"[G]Go","bpm":null,"scrollSpeed":null,"sourceNoteId":"n1","finished":true,"isSample":true,"tracks":[{"id":"t1","name":"Vox","fileName":"a.m4a","durationMs":1000,"muted":false,"offsetMs":0,"volume":1.0,"pan":0.5,"trimStartMs":0,"trimEndMs":0,"fadeInMs":0,"fadeOutMs":0}],"takes":[{"type":"audio","id":"k1","createdAt":"2026-03-01T10:30:00.000","fileName":"take.m4a","durationMs":5000,"label":"Take 1"}],)" +
                kProjectStamps + "}"},
        Row{"failing_layer", R"({"id":"p1","tracks":[{},{"previousTakes":[1]}],)" + kProjectStamps + "}",
            "fails: tracks[1].previousTakes[0]"},
        Row{"failing_layer_effects", R"({"id":"p1","tracks":[{"effects":{"tone":1}}],)" + kProjectStamps + "}",
            "fails: tracks[0].effects.tone"},
        Row{"failing_take", R"({"id":"p1","takes":[{"id":"k1","createdAt":"2026-03-01T10:30:00","durationMs":1}],)" + kProjectStamps + "}",
            "fails: takes[0].fileName"},
        Row{"title_number", R"({"id":"p1","title":3,)" + kProjectStamps + "}", "fails: title"},
        Row{"scroll_speed_text", R"({"id":"p1","scrollSpeed":"fast",)" + kProjectStamps + "}", "fails: scrollSpeed"},
        Row{"updated_missing", R"({"id":"p1","createdAt":"2026-03-01T10:00:00"})", "fails: updatedAt"},
        Row{"updated_unparsable", R"({"id":"p1","createdAt":"2026-03-01T10:00:00","updatedAt":"later"})",
            "fails: updatedAt"},
        Row{"id_missing", "{" + kProjectStamps + "}", "fails: id"}),
    rowName);

TEST(PerformanceProject, NewProjectRoundTrips)
{
    // The id and the stamps are not given, so generated values go through the round trip as well.
    PerformanceProject p{.title = QStringLiteral("Night Run"),
                         .artist = QStringLiteral("The Stags"),
                         .lyrics = QStringLiteral("[G]Go"),
                         .bpm = 96,
                         .sourceNoteId = std::nullopt};
    p.tracks.append(std::make_shared<DemoTrack>(DemoTrack{.name = QStringLiteral("Gtr"),
                                                          .fileName = QStringLiteral("g.m4a"),
                                                          .durationMs = 2000,
                                                          .effects = TrackEffects{.reverb = 0.25}}));
    EXPECT_EQ(p.id.size(), 36);
    EXPECT_EQ(PerformanceProject::fromJson(p.toJson()), p);

    // Layers are held by pointer; equality still compares what they hold.
    PerformanceProject other = PerformanceProject::fromJson(p.toJson());
    // other comes from a second read and so has a layer object of its own; writing through its
    // pointer leaves p at the default pan, and the two projects must then differ.
    other.tracks[0]->pan = 0.5;
    EXPECT_NE(other, p);
}

} // namespace
