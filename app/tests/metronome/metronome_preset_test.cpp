// Practice presets: their stored JSON and pipe forms, what a reader makes of odd entries, what
// applying bounds, and the list as the preferences hold it.

#include "features/metronome/metronome_preset.h"

#include "core/preferences.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace {

const QString kKey = QString::fromLatin1(kMetronomePresetsKey);

// An entry that does not parse is reported and replaced by a default preset, so the loops over
// cases go on to the next one instead of reading an empty optional.
MetronomePreset read(const QString& text)
{
    const std::optional<MetronomePreset> p = parsePreset(text);
    EXPECT_TRUE(p) << text.toStdString();
    return p.value_or(MetronomePreset{});
}

// What the page holds at 120 BPM in 6/8 with everything else at its start values.
MetronomePreset sixEight()
{
    // The fields not set here keep the defaults of MetronomePreset, which the JSON below spells
    // out. 6/8 is dotted, and defaultLevels(6) gives 2,1,1,1,1,1.
    MetronomePreset p;
    p.name = suggestedPresetName(120.0, 6, 8);
    p.bpm = 120.0;
    p.beats = 6;
    p.den = 8;
    p.dotted = true;
    p.levels = defaultLevels(6);
    return p;
}

} // namespace

TEST(MetronomePreset, WritesCompactJsonInKeyOrderWithRealsKeepingTheirPoint)
{
    // The text is compared as a whole, so the order of keys counts too. Reals keep their point
    // even when whole (120.0, 0.0), while integers such as trainerTarget are written without one.
    EXPECT_EQ(presetTexts({sixEight()}),
              QStringList{QStringLiteral(
                  R"({"name":"120.0 bpm · 6/8","bpm":120.0,"beats":6,"sub":1,"den":8,"dotted":true,"levels":[2,1,1,1,1,1],)"
                  R"("sound":"woodblock","swing":0.5,"countIn":0,"poly":0,"randomMute":0.0,"trainerOn":false,)"
                  R"("trainerTarget":160,"trainerStep":4,"trainerBars":4,"gapOn":false,"gapPlay":4,"gapMute":2})")});

    // A pipe entry is written back as JSON, without levels.
    EXPECT_EQ(presetTexts(parsePresets({QStringLiteral("96|3")})),
              QStringList{QStringLiteral(
                  R"({"name":"96 bpm · 3/4","bpm":96.0,"beats":3,"sub":1,"den":4,"dotted":false,"sound":"woodblock",)"
                  R"("swing":0.5,"countIn":0,"poly":0,"randomMute":0.0,"trainerOn":false,"trainerTarget":160,)"
                  R"("trainerStep":4,"trainerBars":4,"gapOn":false,"gapPlay":4,"gapMute":2})")});

    // Quotes need escaping and the name mixes umlauts, an emoji and right-to-left letters, so the
    // round trip covers both the escaping and the encoding.
    MetronomePreset odd = sixEight();
    odd.name = QStringLiteral("Läufe \"schnell\" 🎸 שלום");
    odd.bpm = 89.5;
    odd.swing = 0.66;
    odd.randomMute = 0.25;
    EXPECT_EQ(parsePresets(presetTexts({odd})), QList<MetronomePreset>{odd}) << "a round trip keeps every field";
}

TEST(MetronomePreset, ReaderDefaultsAndLevels)
{
    // Without stored levels, or with null, accent decides the first beat: missing or true gives 2,
    // false gives 1. Stored levels are cut to whole numbers and kept within 0 to 2, so
    // [2,5,-1,1.7] reads as 2,2,0,1. Beats lose their fraction (7.9 gives 7) but are not bounded
    // here, and a stored list may be shorter than the bar: [0] stays next to the default 4 beats.
    struct Case {
        const char* text;
        QList<int> levels;
        int beats;
    } const cases[] = {
        {R"({"bpm":100,"beats":3})", {2, 1, 1}, 3},
        {R"({"bpm":100,"beats":3,"accent":true})", {2, 1, 1}, 3},
        {R"({"bpm":100,"beats":3,"accent":false})", {1, 1, 1}, 3},
        {R"({"bpm":100,"beats":3,"levels":null,"accent":false})", {1, 1, 1}, 3},
        {R"({"bpm":100,"beats":1})", {2}, 1},
        {R"({"bpm":100,"beats":0,"accent":false})", {}, 0},
        {R"({"bpm":100,"beats":4,"levels":[2,5,-1,1.7]})", {2, 2, 0, 1}, 4},
        {R"({"bpm":100,"levels":[0],"accent":"ignored when levels are stored"})", {0}, 4},
        {R"({"bpm":100,"beats":7.9})", {2, 1, 1, 1, 1, 1, 1}, 7},
        // Default levels stop at the 32 beats a bar can have, whatever a corrupt entry says.
        {R"({"bpm":100,"beats":2000000000})", defaultLevels(32), 2'000'000'000},
    };
    for (const Case& c : cases) {
        const MetronomePreset p = read(QString::fromUtf8(c.text));
        EXPECT_EQ(p.levels, c.levels) << c.text;
        EXPECT_EQ(p.beats, c.beats) << c.text;
    }

    // A null name or sound reads like a missing one. The name is then made from the tempo alone,
    // "96.0 bpm", without the meter that suggestedPresetName() adds.
    const MetronomePreset bare = read(QStringLiteral(R"({"bpm":96,"name":null,"sound":null})"));
    MetronomePreset expected;
    expected.name = QStringLiteral("96.0 bpm");
    expected.bpm = 96.0;
    expected.levels = QList<int>{2, 1, 1, 1};
    EXPECT_EQ(bare, expected);
}

TEST(MetronomePreset, UnreadableEntriesAreDropped)
{
    // A present field of the wrong type drops the whole entry instead of falling back to a
    // default, and so does a missing tempo. An accent of 0 counts because no levels are stored;
    // with levels, the table above accepts even a text there. In the pipe form the tempo must be a
    // whole number, so "96.5" is refused.
    const char* cases[] = {
        R"({"bpm":"120"})",
        R"({"name":"no tempo"})",
        R"({"bpm":null})",
        R"({"bpm":120,"levels":"2,1,1"})",
        R"({"bpm":120,"levels":[2,"1"]})",
        R"({"bpm":120,"dotted":1})",
        R"({"bpm":120,"trainerOn":"yes"})",
        R"({"bpm":120,"beats":"4"})",
        R"({"bpm":120,"name":5})",
        R"({"bpm":120,"beats":3,"accent":0})",
        R"({"bpm":120)",
        "{}",
        "[120]",
        "",
        "fast",
        "96.5",
        "|4",
    };
    for (const char* text : cases)
        EXPECT_EQ(parsePreset(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(MetronomePreset, PipeFormReadsTempoBeatsAndSubdivision)
{
    // The parts are tempo, beats and subdivision. A later part that is missing, empty or not a
    // number takes its default, 4 beats or subdivision 1, so "96|x|3" still reads its subdivision
    // of 3.
    struct Case {
        const char* text;
        const char* name;
        int beats;
        int sub;
    } const cases[] = {
        {"96", "96 bpm · 4/4", 4, 1},
        {"96|3", "96 bpm · 3/4", 3, 1},
        {"96|3|2", "96 bpm · 3/4", 3, 2},
        {"96|x|3", "96 bpm · 4/4", 4, 3},
        {"96|5|", "96 bpm · 5/4", 5, 1},
    };
    for (const Case& c : cases) {
        const MetronomePreset p = read(QString::fromUtf8(c.text));
        EXPECT_EQ(p.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(p.bpm, 96.0);
        EXPECT_EQ(p.beats, c.beats) << c.text;
        EXPECT_EQ(p.sub, c.sub) << c.text;
        // The pipe form stores no levels, and the preset keeps it that way; levelsOrDefault()
        // works them out from the beats when they are needed.
        EXPECT_EQ(p.levels, std::nullopt);
        EXPECT_EQ(p.levelsOrDefault(), defaultLevels(c.beats)) << "the first beat accented";
    }
}

TEST(MetronomePreset, ApplyingBoundsWhatReachesAnEngine)
{
    // Reading accepts these numbers as they are. boundedForApply() returns a bounded copy and
    // brings each one to the nearer end of its range, so 500 BPM becomes 400 and a poly of -3
    // becomes 0.
    const MetronomePreset wild = read(QStringLiteral(
        R"({"bpm":500,"beats":1000,"sub":99,"sound":"gong","countIn":20,"poly":-3,"trainerTarget":5,)"
        R"("trainerStep":900,"trainerBars":0,"gapPlay":200,"gapMute":-1})"));
    const MetronomePreset b = wild.boundedForApply();
    EXPECT_EQ(b.bpm, 400.0);
    EXPECT_EQ(b.beats, 32);
    EXPECT_EQ(b.levels, defaultLevels(32));
    EXPECT_EQ(b.sub, 12);
    // A sound name that is not known falls back to the woodblock.
    EXPECT_EQ(b.clickSound(), ClickSound::woodblock);
    EXPECT_EQ(b.countIn, 8);
    EXPECT_EQ(b.poly, 0);
    EXPECT_EQ(b.trainerTarget, 10);
    EXPECT_EQ(b.trainerStep, 100);
    EXPECT_EQ(b.trainerBars, 1);
    EXPECT_EQ(b.gapPlay, 64);
    EXPECT_EQ(b.gapMute, 0);
    // The lower end of the tempo range is 10, so 7.25 is raised to it.
    EXPECT_EQ(read(QStringLiteral(R"({"bpm":7.25})")).boundedForApply().bpm, 10.0);
    EXPECT_EQ(read(QStringLiteral(R"({"bpm":89.47})")).boundedForApply().bpm, 89.47) << "clamped, not rounded";
    EXPECT_EQ(read(QStringLiteral(R"({"bpm":90,"sound":"clave"})")).clickSound(), ClickSound::clave);

    // Levels are fitted to the beats: five beats with [0,2,0] are filled up with plain clicks to
    // 0,2,0,1,1, and six levels on four beats lose the last two. A pipe entry gets the default
    // levels of its beats.
    struct Case {
        const char* text;
        QList<int> levels;
    } const cases[] = {
        {R"({"bpm":90,"beats":5,"levels":[0,2,0]})", {0, 2, 0, 1, 1}},
        {R"({"bpm":90,"beats":4,"levels":[0,2,0,2,2,2]})", {0, 2, 0, 2}},
        {"90|3", {2, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(QString::fromUtf8(c.text)).boundedForApply().levels, c.levels) << c.text;
}

TEST(MetronomePreset, SavingAndMatching)
{
    // The list goes from 96|3 and 140 to four entries with the 6/8 preset and "drill". Saving the
    // 6/8 name again at 121 BPM takes the entry at index 2 out, so "drill" moves up to 2 and the
    // new one ends at 3.
    QList<MetronomePreset> presets = parsePresets({QStringLiteral("96|3"), QStringLiteral("140")});
    MetronomePreset saved = sixEight();
    savePreset(presets, saved);
    MetronomePreset drill = sixEight();
    drill.name = QStringLiteral("drill");
    savePreset(presets, drill);
    saved.bpm = 121.0;
    savePreset(presets, saved);
    ASSERT_EQ(presets.size(), 4);
    EXPECT_EQ(presets[2].name, QStringLiteral("drill"));
    EXPECT_EQ(presets[3], saved) << "saving a name again replaces that preset and moves it to the end";

    MetronomePreset page = saved;
    EXPECT_TRUE(saved.matches(page));
    // Each change is applied to a fresh copy of the matching page. The tempo may differ a little:
    // 0.04 BPM still matches and 0.1 does not. Random mute, the tempo trainer and the bar counts
    // of a gap trainer that is off are not compared, but switching the gap trainer on is.
    const struct {
        const char* change;
        void (*apply)(MetronomePreset&);
        bool stillMatches;
    } changes[] = {
        {"tempo + 0.1", [](MetronomePreset& p) { p.bpm += 0.1; }, false},
        {"tempo + 0.04", [](MetronomePreset& p) { p.bpm += 0.04; }, true},
        {"random mute", [](MetronomePreset& p) { p.randomMute = 0.5; }, true},
        {"tempo trainer", [](MetronomePreset& p) { p.trainerOn = true; p.trainerStep = 8; }, true},
        {"gap bars", [](MetronomePreset& p) { p.gapPlay = 8; }, true},
        {"gap trainer on", [](MetronomePreset& p) { p.gapOn = true; }, false},
        {"a level", [](MetronomePreset& p) { (*p.levels)[2] = 0; }, false},
        {"sound", [](MetronomePreset& p) { p.sound = QStringLiteral("beep"); }, false},
        {"swing", [](MetronomePreset& p) { p.swing = 0.6; }, false},
        {"count-in", [](MetronomePreset& p) { p.countIn = 1; }, false},
        {"denominator", [](MetronomePreset& p) { p.den = 4; }, false},
    };
    for (const auto& c : changes) {
        MetronomePreset changed = page;
        c.apply(changed);
        EXPECT_EQ(saved.matches(changed), c.stillMatches) << c.change;
    }
    // A pipe preset has no levels of its own: it matches its default ones.
    MetronomePreset threeFour = presets[0].boundedForApply();
    EXPECT_TRUE(presets[0].matches(threeFour));
}

TEST(MetronomePreset, SuggestedNamesKeepADecimalPoint)
{
    // Whole tempos keep ".0" in preset names, unlike the tempo text on the page, which shows 120
    // for 120.0.
    EXPECT_EQ(suggestedPresetName(120.0, 6, 8), QStringLiteral("120.0 bpm · 6/8"));
    EXPECT_EQ(suggestedPresetName(89.5, 4, 4), QStringLiteral("89.5 bpm · 4/4"));
    EXPECT_EQ(suggestedPresetName(100.1, 7, 8), QStringLiteral("100.1 bpm · 7/8"));
}

TEST(MetronomePreset, PreferencesKeepTheReadableEntriesInOrder)
{
    InMemoryPreferences prefs;
    EXPECT_TRUE(loadPresets(prefs).isEmpty());
    // A plain string under the key is of the wrong type for a preset list and reads as no presets,
    // although its text would parse as one.
    await(prefs.setString(kKey, QStringLiteral("96|3")));
    EXPECT_TRUE(loadPresets(prefs).isEmpty()) << "not a list";

    await(prefs.setStringList(kKey, {presetTexts({sixEight()}).first(), QStringLiteral("{broken"),
                                     QStringLiteral("96|3")}));
    const QList<MetronomePreset> presets = loadPresets(prefs);
    // The broken entry in the middle is skipped without stopping the reader, so the pipe entry
    // behind it moves up to index 1.
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[0], sixEight());
    EXPECT_EQ(presets[1].name, QStringLiteral("96 bpm · 3/4"));

    // Writes the list in the form presetTexts() gives, so the pipe entry is stored as JSON from
    // here on.
    persistPresets(prefs, presets);
    EXPECT_EQ(prefs.getStringList(kKey), presetTexts(presets)) << "the broken entry is gone for good";
}
