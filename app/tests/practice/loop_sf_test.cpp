/*
 * Checks how drum bars and chord lists become timed notes, how the notes are gathered into render
 * plans, and how a plan turns engine samples into a WAV. No synthesizer runs here: notes are
 * compared as plain values with starts and lengths in samples, and the last two tests feed
 * sfPlanWav hand-made buffers. A plan carries its frame count and the program per channel, and may
 * carry a fade start or a loop flag, which decide what happens to samples past the frame count.
 */
#include "features/practice/dsp/loop_sf.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using wavfiles::Samples;

constexpr std::int64_t kBar120 = 88'200;

DrumBar only(DrumRow DrumBar::*row, std::size_t step, int level)
{
    DrumBar b;
    (b.*row)[step] = level;
    return b;
}

// Keeps the order of the input, so front() and back() of the result are the first and last such
// notes in the list.
std::vector<SfNote> withKey(const std::vector<SfNote>& notes, int key)
{
    std::vector<SfNote> out;
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(out), [key](const SfNote& n) { return n.key == key; });
    return out;
}

Samples pcmOf(const std::vector<std::uint8_t>& wav)
{
    const auto parsed = parseWav(wav);
    EXPECT_TRUE(parsed);
    // A failed parse gives an empty buffer, so the loop below never reads the absent result.
    Samples out(parsed ? parsed->pcm.size() / 2 : 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = wavSampleAt(parsed->pcm, i);
    return out;
}

struct StepCase {
    std::size_t step;
    double swing;
    std::int64_t start;
};

TEST(SfDrumNotes, StepsLandOnRoundedSixteenthsAndOddOnesSwing)
{
    // Full swing adds 0.6 of a sixteenth to odd steps, and here position and delay are rounded
    // separately: step 1 gives 5,513 + 3,308 = 8,821, and step 15 at half swing 82,688 + 1,654 =
    // 84,342. Swing outside 0 to 1 is clamped.
    const StepCase cases[] = {{0, 1.0, 0},      {1, 0.0, 5'513},  {1, 1.0, 8'821},     {2, 1.0, 11'025},
                              {15, 0.5, 84'342}, {1, 3.0, 8'821}, {1, -1.0, 5'513}};
    for (const StepCase& c : cases) {
        const auto notes = sfDrumNotes(1, 120, {only(&DrumBar::snare, c.step, 2)}, {.swing = c.swing});
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].start, c.start) << "step " << c.step << " swing " << c.swing;
        // The hit lasts 7,056 samples, 0.16 s, whatever its step or swing.
        EXPECT_EQ(notes[0], (SfNote{.channel = 9, .key = 38, .velocity = 110, .start = c.start, .length = 7'056}));
    }
}

struct LevelCase {
    int level;
    std::vector<std::pair<std::int64_t, int>> notes; // (start, velocity)
};

TEST(SfDrumNotes, LevelsMakeSoftFullAccentAndFlamHits)
{
    // The kick on step 4 (22,050), full 112, soft 66; step 0 shows the grace note kept at sample 0.
    const LevelCase cases[] = {{0, {}},
                               {1, {{22'050, 66}}},
                               {2, {{22'050, 112}}},
                               {3, {{22'050, 127}}},
                               {4, {{20'639, 62}, {22'050, 120}}},
                               {5, {}},
                               {-1, {}}};
    for (const LevelCase& c : cases) {
        const auto notes = sfDrumNotes(1, 120, {only(&DrumBar::kick, 4, c.level)});
        std::vector<std::pair<std::int64_t, int>> got;
        for (const SfNote& n : notes) {
            EXPECT_EQ(n.key, 36);
            EXPECT_EQ(n.length, 7'056);
            got.emplace_back(n.start, n.velocity);
        }
        EXPECT_EQ(got, c.notes) << "level " << c.level;
    }
    // The grace note would start at −1,411 here. It is held at 0 and still comes before the main
    // hit in the list.
    const auto flam = sfDrumNotes(1, 120, {only(&DrumBar::kick, 0, 4)});
    ASSERT_EQ(flam.size(), 2u);
    EXPECT_EQ(flam[0].start, 0);
    EXPECT_EQ(flam[0].velocity, 62);
    EXPECT_EQ(flam[1].start, 0);
    EXPECT_EQ(flam[1].velocity, 120);
    // An accented open hat: 110 + 15.
    EXPECT_EQ(sfDrumNotes(1, 120, {only(&DrumBar::openHat, 2, 3)}).at(0).velocity, 125);
}

TEST(SfDrumNotes, CountInBarsAndTheEndHitFrameTheBars)
{
    // With an offset of 1 the two bars play as bars 1 and 2, so the end hit falls on bar 3, sample
    // 264,600. Its kick is listed before key 49, which is therefore the last note.
    const auto notes = sfDrumNotes(2, 120, {drumBarPreset("Backbeat")->bar}, {.barOffset = 1, .endHit = true});
    // Count-in: eight hat eighths in bar 0, loud on the beats.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(notes[static_cast<std::size_t>(j)],
                  (SfNote{.channel = 9, .key = 42, .velocity = j % 2 == 0 ? 70 : 45, .start = j * 11'025, .length = 3'969}));
    const auto kicks = withKey(notes, 36);
    ASSERT_FALSE(kicks.empty());
    EXPECT_EQ(kicks.front().start, kBar120); // the first bar plays as bar 1
    EXPECT_EQ(kicks.back(), (SfNote{.channel = 9, .key = 36, .velocity = 118, .start = 3 * kBar120, .length = 8'820}));
    EXPECT_EQ(notes.back(), (SfNote{.channel = 9, .key = 49, .velocity = 118, .start = 3 * kBar120, .length = 39'690}));
}

TEST(SfDrumNotes, AnEmptyBarListMakesOnlyTheCountInAndTheEndHit)
{
    const auto notes = sfDrumNotes(4, 120, {}, {.barOffset = 1, .endHit = true});
    // Eight count-in hats plus the two notes of the end hit. The four empty bars still take their
    // time, so the end hit waits until bar 1 + 4 = 5.
    ASSERT_EQ(notes.size(), 10u);
    EXPECT_EQ(withKey(notes, 42).size(), 8u);
    EXPECT_EQ(notes[8].start, 5 * kBar120);
    EXPECT_EQ(notes[9].key, 49);
    EXPECT_TRUE(sfDrumNotes(4, 120, {}).empty());
}

TEST(SfDrumNotes, BarsTakeTheListInTurn)
{
    // A list shorter than the part starts over: bar 2 takes entry 2 mod 2 = 0, the kick.
    const auto notes = sfDrumNotes(3, 120, {only(&DrumBar::kick, 0, 2), only(&DrumBar::snare, 0, 2)});
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].key, 36);
    EXPECT_EQ(notes[1].key, 38);
    EXPECT_EQ(notes[2].key, 36);
    EXPECT_EQ(notes[2].start, 2 * kBar120);
}

TEST(SfSongNotes, SectionsWithDrumsOffKeepTheirTime)
{
    const std::vector<SfSection> sections{
        {.chords = {"C", "G"}, .repeats = 2, .drums = true},
        {.chords = {"Am", "F"}, .repeats = 1, .drums = false},
        {.chords = {}, .repeats = 4, .drums = true}, // no chords: no bars, no time
        {.chords = {"F"}, .repeats = 4, .drums = true},
    };
    // A section lasts chords × repeats bars, here 2 × 2 = 4.
    EXPECT_EQ(sections[0].bars(), 4);
    EXPECT_EQ(sections[2].bars(), 0);
    std::set<std::int64_t> bars;
    // Dividing a start by the bar length gives its bar index. Bars 4 and 5 belong to the section
    // with drums off, so they are absent while the last section still begins at 6.
    for (const SfNote& n : sfSongDrumNotes(120, sections, {drumBarPreset("Backbeat")->bar}, 0.0))
        bars.insert(n.start / kBar120);
    EXPECT_EQ(bars, (std::set<std::int64_t>{0, 1, 2, 3, 6, 7, 8, 9}));

    // Intro bars come first and push the sections; the end hit follows the last bar.
    const auto withIntro =
        sfSongDrumNotes(120, sections, {drumBarPreset("Backbeat")->bar}, 0.0, {.barOffset = 2, .endHit = true});
    // A hat at sample 0 shows the count-in filling the intro. The end hit then falls on bar 2 + 10
    // = 12.
    EXPECT_EQ(withKey(withIntro, 42).front().start, 0);
    EXPECT_EQ(withIntro.back().start, 12 * kBar120);
    EXPECT_EQ(withIntro.back().key, 49);
    // An empty bar list: count-in and end hit only.
    EXPECT_EQ(sfSongDrumNotes(120, sections, {}, 0.0, {.barOffset = 1, .endHit = true}).size(), 10u);
}

TEST(SfSongNotes, BassAndPadFollowEachSectionsChordsAndEndOnTheFirst)
{
    const std::vector<SfSection> sections{
        {.chords = {"A"}, .repeats = 1, .bass = true, .pad = false},
        {.chords = {"C"}, .repeats = 1, .bass = false, .pad = true},
    };
    // The second section has no bass but still takes its bar, so the end note comes at bar 2. A
    // long note holds 92 % of a bar: 0.92 × 88,200 = 81,144.
    const auto bass = sfSongBassNotes(120, std::nullopt, sections, BassStyle::longNotes, true);
    ASSERT_EQ(bass.size(), 2u);
    EXPECT_EQ(bass[0], (SfNote{.channel = 1, .key = 45, .velocity = 100, .start = 0, .length = 81'144}));
    EXPECT_EQ(bass[1], (SfNote{.channel = 1, .key = 45, .velocity = 100, .start = 2 * kBar120, .length = 81'144}));

    // The pad is off in the first section, yet that section's chord still closes the part: three
    // notes for C, then three for A.
    const auto pad = sfSongPadNotes(120, sections, true);
    ASSERT_EQ(pad.size(), 6u);
    EXPECT_EQ(pad[0], (SfNote{.channel = 2, .key = 48, .velocity = 62, .start = kBar120, .length = kBar120}));
    EXPECT_EQ(pad[3].key, 57); // the end chord is the first section's A
    EXPECT_EQ(pad[3].start, 2 * kBar120);
}

TEST(SfBassNotes, StylesPlaceRootsFifthsAndOctaves)
{
    // At 120 BPM: d = 22,050, half = 11,025, bar 88,200.
    const auto rootFifth = sfBassNotes(1, 120, {"Am"}, BassStyle::rootFifth);
    EXPECT_EQ(rootFifth, (std::vector<SfNote>{{1, 45, 100, 0, 40'572}, {1, 40, 100, 44'100, 40'572}}));
    // The first note spans one and a half beats, 33,075 samples, and sounds for 92 % of them,
    // 30,429. Here the fifth lies above the root, 36 + 7 = 43.
    const auto groove = sfBassNotes(1, 120, {"C"}, BassStyle::groove);
    EXPECT_EQ(groove, (std::vector<SfNote>{{1, 36, 100, 0, 30'429},
                                           {1, 48, 85, 33'075, 10'143},
                                           {1, 43, 100, 44'100, 30'429},
                                           {1, 36, 90, 77'175, 10'143}}));
    // Eight notes a bar fill entries 0 to 15, and entry 16 is the end note on the first chord's
    // root, key 40.
    const auto eighths = sfBassNotes(2, 120, {"E", "x", "G"}, BassStyle::eighths, {.endHit = true});
    ASSERT_EQ(eighths.size(), 17u);
    EXPECT_EQ(eighths[1], (SfNote{1, 40, 80, 11'025, 10'143}));
    EXPECT_EQ(eighths[8].key, 43); // the unplayable x is dropped: bar 2 plays G
    EXPECT_EQ(eighths[16], (SfNote{1, 40, 100, 2 * kBar120, 81'144}));

    // Lanes over a minor chord: entry 9 is the octave, an absent entry rests, 2 is the minor third + 2.
    const auto lanes = sfBassNotes(1, 120, {"Dm"}, BassStyle::groove, {.lanes = BassLanes{9, std::nullopt, 2, -4}});
    EXPECT_EQ(lanes, (std::vector<SfNote>{{1, 50, 100, 0, 10'143}, {1, 43, 100, 22'050, 10'143}, {1, 38, 85, 33'075, 10'143}}));

    EXPECT_TRUE(sfBassNotes(4, 120, {"am", "H"}, BassStyle::rootFifth).empty());
}

TEST(SfPadNotes, PlaysEveryParsedChordForAWholeBar)
{
    // The pad plays the lower-case "am" that the bass ignores.
    const auto pad = sfPadNotes(2, 120, {"am", "H", "G/B"}, true);
    std::vector<int> keys;
    for (const SfNote& n : pad) {
        EXPECT_EQ(n.channel, 2);
        EXPECT_EQ(n.length, kBar120);
        keys.push_back(n.key);
    }
    EXPECT_EQ(keys, (std::vector<int>{57, 60, 64, 55, 59, 62, 57, 60, 64}));
    EXPECT_EQ(pad.back().start, 2 * kBar120);
}

struct ChordCase {
    const char* text;
    std::optional<SfChord> chord;
};

TEST(ParseChord, ReadsRootBassAndIntervals)
{
    // Root and bass are semitones above C, and the chord tones are semitones above the root. A
    // ninth is 14, not 2, as it lies beyond the octave. Case matters after the root: CM7 has a
    // major third, CmM7 a minor one, and both have the 11.
    const ChordCase cases[] = {
        {"am", SfChord{9, 9, {0, 3, 7}}},
        {"CM7", SfChord{0, 0, {0, 4, 7, 11}}},
        {"Cmaj7", SfChord{0, 0, {0, 4, 7, 11}}},
        {"CmM7", SfChord{0, 0, {0, 3, 7, 11}}},
        {"C6", SfChord{0, 0, {0, 4, 7, 9}}},
        {"Cdim7", SfChord{0, 0, {0, 3, 6, 10}}},
        {"G/B", SfChord{7, 11, {0, 4, 7}}},
        {" Bbm7 ", SfChord{10, 10, {0, 3, 7, 10}}},
        {"C°", SfChord{0, 0, {0, 3, 6}}},
        {"Caug", SfChord{0, 0, {0, 4, 8}}},
        {"E+", SfChord{4, 4, {0, 4, 8}}},
        {"Dsus", SfChord{2, 2, {0, 5, 7}}},
        {"Dsus2", SfChord{2, 2, {0, 2, 7}}},
        {"Asus4", SfChord{9, 9, {0, 5, 7}}},
        {"CΔ", SfChord{0, 0, {0, 4, 7, 11}}},
        {"Cmaj9", SfChord{0, 0, {0, 4, 7, 14}}},
        {"C69", SfChord{0, 0, {0, 4, 7, 9, 14}}},
        {"F/x", std::nullopt},
        {"D/Fb", SfChord{2, 2, {0, 4, 7}}}, // a bass outside the table falls back to the root
        {"G/B/D", std::nullopt},
        {"H", std::nullopt},
        {"Fb", std::nullopt},
        {"", std::nullopt},
    };
    for (const ChordCase& c : cases)
        EXPECT_EQ(parseChord(c.text), c.chord) << c.text;
}

TEST(SfPlans, StemsHaveTheirLengthsProgramsAndFades)
{
    const std::vector<DrumBar> backbeat{drumBarPreset("Backbeat")->bar};
    // Intro, bars and ending add up to 1 + 4 + 1 = 6 bars. The end hit opens the last of them, bar
    // 5, and the tail is half a second.
    const auto drums = planSfDrumStem(4, 120, backbeat, 0.0, {.drumKit = 32, .ending = 1, .introBars = 1});
    ASSERT_TRUE(drums);
    EXPECT_EQ(drums->job.frames, 6 * kBar120);
    EXPECT_EQ(drums->job.tail, 22'050);
    EXPECT_EQ(drums->job.programs, (std::map<int, int>{{9, 32}}));
    EXPECT_FALSE(drums->fadeFrom);
    EXPECT_FALSE(drums->loop);
    EXPECT_EQ(drums->job.notes.back().key, 49);
    EXPECT_EQ(drums->job.notes.back().start, 5 * kBar120);

    // Ending 2 adds no bar. It sets the fade to begin with the last bar, here bar 4 counting the
    // intro as bar 0.
    const auto fading = planSfDrumStem(4, 120, backbeat, 0.0, {.ending = 2, .introBars = 1});
    EXPECT_EQ(fading->job.frames, 5 * kBar120);
    EXPECT_EQ(fading->fadeFrom, 4 * kBar120);
    EXPECT_FALSE(planSfDrumStem(4, 120, {}, 0.0)); // no notes: null, callers fall back

    // The defaults give 8 bars at 74 BPM, each 44,100 × 240 / 74 = 143,027 samples when rounded.
    const auto pad = planSfPadStem();
    EXPECT_EQ(pad->job.frames, 8 * 143'027);
    EXPECT_EQ(pad->job.programs, (std::map<int, int>{{2, 4}}));

    const auto bass = planSfBassStem(4, 120, {"Am", "F"}, BassStyle::longNotes, 35);
    EXPECT_EQ(bass->job.frames, 4 * kBar120);
    EXPECT_EQ(bass->job.programs, (std::map<int, int>{{1, 35}}));
    EXPECT_FALSE(planSfBassStem(4, 120, {"H"}, BassStyle::longNotes));

    const std::vector<SfSection> song{{.chords = {"C", "G"}, .repeats = 2}, {.chords = {"Am"}, .repeats = 1}};
    // The song has 2 × 2 + 1 = 5 bars before an intro or an ending adds to it.
    const auto songDrums = planSfSongDrumStem({.bpm = 120, .drumKit = 8, .ending = 2, .introBars = 1,
                                               .sections = song, .drumBars = backbeat});
    EXPECT_EQ(songDrums->job.frames, 6 * kBar120);
    EXPECT_EQ(songDrums->fadeFrom, 5 * kBar120);
    const auto songBass = planSfSongBassStem({.bpm = 120, .ending = 1, .program = 34, .sections = song});
    EXPECT_EQ(songBass->job.frames, 6 * kBar120);
    EXPECT_EQ(songBass->job.programs, (std::map<int, int>{{1, 34}}));
    const auto songPad = planSfSongPadStem({.bpm = 120, .ending = 2, .program = 89, .sections = song});
    EXPECT_EQ(songPad->job.frames, 5 * kBar120);
    EXPECT_EQ(songPad->fadeFrom, 4 * kBar120);

    // Counts no caller means (a corrupt store) are refused before any note is built.
    EXPECT_FALSE(planSfDrumStem(1'000'000, 30, backbeat, 0.0));
    // 2 chords × 2,000,000,000 repeats is beyond a 32-bit int, so the bar count itself is put to
    // the test, not just the length that follows from it.
    EXPECT_FALSE(planSfSongPadStem({.bpm = 120, .sections = {{.chords = {"C", "G"}, .repeats = 2'000'000'000}}}));
    EXPECT_FALSE(planSfSongPreview({.bpm = 30, .drumBars = backbeat, .sections = {{.chords = {"C"}, .repeats = 9'999}}}));
}

TEST(SfPlans, PreviewsLoopAndScaleEachPartsVelocities)
{
    const std::vector<DrumBar> backbeat{drumBarPreset("Backbeat")->bar};
    // In MIDI a note-on with velocity 0 acts as a note-off, so scaling by volume has to stop at 1.
    const auto quiet = planSfPreview({.bars = 2, .bpm = 120, .drumKit = 0, .drumBars = backbeat, .drumVol = 0.0});
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->loop);
    EXPECT_EQ(quiet->job.frames, 2 * kBar120);
    for (const SfNote& n : quiet->job.notes)
        ASSERT_EQ(n.velocity, 1); // volume 0 still plays, at velocity 1
    const auto half = planSfPreview({.bars = 1, .bpm = 120, .drumBars = backbeat, .drumVol = 0.5});
    EXPECT_EQ(half->job.notes.front().velocity, 56); // 112 × 0.5
    EXPECT_EQ(planSfPreview({.bars = 99, .bpm = 120, .drumBars = backbeat})->job.frames, 64 * kBar120);
    // Without a part, or with a bar list that yields no notes, there is nothing to loop and no
    // plan is made.
    EXPECT_FALSE(planSfPreview({.bars = 2, .bpm = 120}));
    EXPECT_FALSE(planSfPreview({.bars = 2, .bpm = 120, .drumBars = std::vector<DrumBar>{}}));

    const std::vector<SfSection> song{{.chords = {"C", "G"}, .repeats = 1}};
    const auto songPreview = planSfSongPreview({.bassProgram = 33, .bpm = 120, .drumKit = 0, .drumBars = backbeat,
                                                .bassVol = 0.5, .padVol = 2.0, .padProgram = 89, .sections = song});
    EXPECT_EQ(songPreview->job.frames, 2 * kBar120);
    EXPECT_EQ(songPreview->job.programs, (std::map<int, int>{{1, 33}, {2, 89}, {9, 0}}));
    // Key 36 is the kick but also the low C of the bass, whose velocity is halved here. Finding
    // 112 at the front needs the drum notes to stand before the bass notes in the job.
    EXPECT_EQ(withKey(songPreview->job.notes, 36).front().velocity, 112);
    EXPECT_EQ(withKey(songPreview->job.notes, 48).front().velocity, 124); // pad 62 × 2
    EXPECT_FALSE(planSfSongPreview({.sections = {{.chords = {}, .repeats = 3}}}));
}

TEST(SfPlanWav, StemsKeepTheirRingAndFadeWhereTold)
{
    // A stem without a fade keeps 14,700 samples of ring, a third of a second, after its 20,000
    // frames, and ramps down over the last 512 of them. The engine buffer is longer, so its excess
    // is cut.
    SfRenderPlan plan{.job = {.frames = 20'000}, .fadeFrom = std::nullopt};
    const Samples engine(40'064, 10'000);
    const auto ringing = pcmOf(sfPlanWav(plan, engine));
    ASSERT_EQ(ringing.size(), 34'700u); // frames + 14,700
    EXPECT_EQ(ringing[30'000], 10'000);
    EXPECT_EQ(ringing[34'700 - 512], 10'000);
    EXPECT_EQ(ringing[34'700 - 256], 5'000);
    EXPECT_EQ(ringing.back(), 20); // 10,000 × 1 / 512, rounded

    // The fade now runs from 10,000 to the frame count, so at 15,000 half the level is left. The
    // ring after it is silent, but the file keeps its full length.
    plan.fadeFrom = 10'000;
    const auto faded = pcmOf(sfPlanWav(plan, engine));
    ASSERT_EQ(faded.size(), 34'700u);
    EXPECT_EQ(faded[9'999], 10'000);
    EXPECT_EQ(faded[10'000], 10'000);
    EXPECT_EQ(faded[15'000], 5'000);
    EXPECT_EQ(faded[19'999], 1);
    EXPECT_TRUE(std::all_of(faded.begin() + 20'000, faded.end(), [](std::int16_t v) { return v == 0; }));

    // A short answer keeps what there is.
    EXPECT_EQ(pcmOf(sfPlanWav(plan, Samples(25'000, 7))).size(), 25'000u);
}

TEST(SfPlanWav, LoopsFoldTheirTailOntoTheStart)
{
    const SfRenderPlan plan{.job = {.frames = 1'000}, .loop = true};
    // The 600 samples past the frame count are added to the output from 0 on: 100 + 23 = 123 and 0
    // − 7 = −7. The sum of 64,000 at index 5 is held at 32,767 instead of wrapping to a negative
    // value.
    Samples engine(1'600, 0);
    engine[0] = 100;
    engine[1'000] = 23;
    engine[1'001] = -7;
    engine[5] = 32'000;
    engine[1'005] = 32'000;
    engine[999] = 4;
    const auto out = pcmOf(sfPlanWav(plan, engine));
    ASSERT_EQ(out.size(), 1'000u);
    EXPECT_EQ(out[0], 123);
    EXPECT_EQ(out[1], -7);
    EXPECT_EQ(out[5], 32'767);
    // The last sample keeps its level, as a ramp here would be heard as a gap at each pass of the
    // loop.
    EXPECT_EQ(out[999], 4);
}

} // namespace
