/*
 * Checks the practice-part synthesizer at three levels: the raw samples of drums, bass and pad,
 * the WAV bytes rendered from the same job structs, and the mixed preview. Many expectations are
 * exact sample positions worked out from 44,100 samples a second at 120 BPM, where a beat is
 * 22,050 samples. The helpers reduce a buffer to something comparable: its first non-zero sample,
 * a silent range, a pitch, or PCM parsed back from a WAV. The last test covers picking chords out
 * of bracketed lyrics.
 */
#include "core/audio/audio_units.h"
#include "features/practice/dsp/instrument_synth.h"
#include "features/practice/jobs/chord_progression.h"
#include "features/practice/jobs/instrument_jobs.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using wavfiles::Samples;

// Four beats of 44,100 × 60 / 120 = 22,050 samples make one 4/4 bar at 120 BPM.
constexpr std::size_t kBar120 = 88'200;

Samples pcmOf(const std::vector<std::uint8_t>& wav)
{
    const auto parsed = parseWav(wav);
    EXPECT_TRUE(parsed);
    if (!parsed)
        return {};
    EXPECT_EQ(parsed->sampleRate, 44'100);
    EXPECT_EQ(parsed->channels, 1);
    Samples out(parsed->pcm.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = wavSampleAt(parsed->pcm, i);
    return out;
}

// Index of the first sample that is not exactly 0, from `from` on.
std::size_t firstSound(const std::vector<double>& s, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] != 0.0)
            return i;
    return s.size();
}

// Tests the half-open range [from, to) against an exact 0. Nothing checks the bounds, so `to` must
// not exceed the size.
bool silent(const std::vector<double>& s, std::size_t from, std::size_t to)
{
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to),
                       [](double v) { return v == 0.0; });
}

// Frequency of a tone whose only zero crossings are those of its fundamental.
double pitchOf(const std::vector<double>& s, std::size_t from, std::size_t to)
{
    std::size_t first = 0, last = 0;
    int rises = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] <= 0.0 && s[i] > 0.0) {
            if (rises == 0)
                first = i;
            last = i;
            ++rises;
        }
    }
    // n rising crossings enclose n − 1 whole periods between the first and the last. With a single
    // crossing that distance is 0, hence the early 0.0.
    return rises < 2 ? 0.0 : (rises - 1) * 44'100.0 / static_cast<double>(last - first);
}

// Equal temperament around key 69 at 440 Hz: 12 keys down halve the frequency, so key 45 gives 110
// Hz.
double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// Puts a single hit into a default bar, so the onset a test finds can be tied to that step.
DrumBar barWith(DrumRow DrumBar::*row, std::size_t step, int level = 2)
{
    DrumBar b;
    (b.*row)[step] = level;
    return b;
}

struct LengthCase {
    const char* name;
    std::size_t samples;
    std::size_t expected;
};

TEST(InstrumentSynth, PartsHaveTheLengthsOfTheirBars)
{
    const std::vector<std::string> chords{"C", "Am"};
    // A waltz bar is 3 × 22,050 = 66,150 samples, four of them 264,600. Ending 1 adds a bar,
    // ending 2 does not. At 74 BPM a bar is 143,027.03 samples, rounded as a whole; four beats
    // rounded to 35,757 each would give 143,028.
    const LengthCase cases[] = {
        {"waltz bars are three beats", drumLoopSamples({.style = 5, .bpm = 120, .bars = 4}).size(), 264'600},
        {"ending 1 adds a bar", drumLoopSamples({.style = 0, .bpm = 120, .bars = 4, .ending = 1}).size(), 5 * kBar120},
        {"intro bars come first",
         drumLoopSamples({.style = 0, .bpm = 120, .bars = 2, .introBars = 2, .ending = 2}).size(), 4 * kBar120},
        {"intro is at most 2", drumLoopSamples({.style = 0, .bpm = 120, .bars = 1, .introBars = 5}).size(), 3 * kBar120},
        {"custom bars are 4/4 even in waltz",
         drumLoopSamples({.style = 5, .bpm = 120, .bars = 1, .drumBars = std::vector<DrumBar>{}}).size(), kBar120},
        {"bars below 1 count as 1", drumLoopSamples({.style = 0, .bpm = 120, .bars = 0}).size(), kBar120},
        {"tempo below 30 counts as 30", bassLineSamples({.chords = chords, .bpm = 10, .bars = 1}).size(), 352'800},
        {"tempo above 300 counts as 300", padSamples({.chords = chords, .bpm = 999, .bars = 1}).size(), 35'280},
        {"bass ending 1 adds a bar", bassLineSamples({.chords = chords, .bpm = 120, .bars = 3, .ending = 1}).size(),
         4 * kBar120},
        {"pad at 74 BPM", padSamples({.chords = chords, .bpm = 74, .bars = 8}).size(), 8 * 143'027},
        {"bars above 64 count as 64", bassLineSamples({.chords = chords, .bpm = 300, .bars = 500}).size(), 64 * 35'280},
    };
    for (const LengthCase& c : cases)
        EXPECT_EQ(c.samples, c.expected) << c.name;
}

TEST(InstrumentSynth, IdenticalJobsGiveIdenticalBytes)
{
    const DrumLoopJob drums{.style = 4, .bpm = 97, .bars = 3, .introBars = 1, .ending = 1};
    EXPECT_EQ(renderDrumLoop(drums), renderDrumLoop(drums));
    const DrumLoopJob custom{.style = 0,
                             .bpm = 120,
                             .bars = 2,
                             .drumBars = std::vector<DrumBar>{drumBarFor(DrumStyle::pop), drumBarFor(DrumStyle::rock)},
                             .swing = 0.4};
    EXPECT_EQ(renderDrumLoop(custom), renderDrumLoop(custom));
    // Not merely stable: the noise is really there and differs between the sounds.
    const auto first = pcmOf(renderDrumLoop(custom));
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 5'000);

    const auto viaJob = startDrumLoop(drums);
    EXPECT_EQ(viaJob.result(), renderDrumLoop(drums));
}

TEST(InstrumentSynth, LoopingDrumsRingAcrossTheLoopPoint)
{
    // "Four on the floor" has its open hat on step 14 (sample 77,175 at 120 BPM), 11,466 samples long:
    // 441 samples reach past the bar and sound again at its start.
    const std::vector<DrumBar> bars{drumBarPreset("Four on the floor")->bar};
    const auto loop = drumLoopSamples({.bpm = 120, .bars = 1, .drumBars = bars, .ending = 0});
    const auto cut = drumLoopSamples({.bpm = 120, .bars = 1, .drumBars = bars, .ending = 7}); // no wrap, no bar
    ASSERT_EQ(loop.size(), kBar120);
    ASSERT_EQ(cut.size(), kBar120);
    // One differing sample is enough, because the folded tail may happen to be 0 at some
    // positions.
    bool folded = false;
    for (std::size_t i = 0; i < 441; ++i)
        folded = folded || loop[i] != cut[i];
    EXPECT_TRUE(folded);
    // Past the folded samples both versions must agree exactly. The last 96 samples are left out,
    // so they may differ there.
    for (std::size_t i = 441; i < kBar120 - 96; ++i)
        ASSERT_EQ(loop[i], cut[i]) << i;
}

TEST(InstrumentSynth, EndingsCloseTheLoop)
{
    // Ending 1: a bar that adds only the closing kick and open hat on its first step.
    const std::vector<DrumBar> quiet{DrumBar::empty()};
    // The one-bar list serves both bars. As it is empty, the first sound has to be the closing hit
    // at 2 × 88,200 = 176,400.
    const auto hit = drumLoopSamples({.bpm = 120, .bars = 2, .drumBars = quiet, .ending = 1});
    ASSERT_EQ(hit.size(), 3 * kBar120);
    EXPECT_EQ(firstSound(hit), 2 * kBar120);
    EXPECT_EQ(hit.back(), 0.0);

    // Ending 2: the last bar ramps down to silence from its start.
    const DrumLoopJob base{.style = 0, .bpm = 120, .bars = 2, .ending = 9};
    DrumLoopJob fading = base;
    fading.ending = 2;
    const auto plain = drumLoopSamples(base);
    const auto faded = drumLoopSamples(fading);
    ASSERT_EQ(faded.size(), plain.size());
    for (std::size_t i = 0; i < kBar120; ++i)
        ASSERT_EQ(faded[i], plain[i]) << i;
    for (std::size_t i = kBar120; i < 2 * kBar120 - 96; i += 37)
        ASSERT_NEAR(faded[i], plain[i] * (1.0 - static_cast<double>(i - kBar120) / kBar120), 1e-12) << i;
    // The ramp alone would still leave a gain of 1 / 88,200 on the last sample, so the exact 0 is
    // checked separately.
    EXPECT_EQ(faded.back(), 0.0);
}

TEST(InstrumentSynth, StylePatternsFollowTheirGrid)
{
    // Waltz: kick on 0 (9,702 samples), then ghost snare and hat on beat 2 at 22,050.
    const auto waltz = drumLoopSamples({.style = 5, .bpm = 120, .bars = 1});
    EXPECT_TRUE(silent(waltz, 9'702, 22'050));
    EXPECT_NE(waltz[22'050], 0.0);

    // Shuffle: the hat of step 2 moves from 11,025 by 0.66 of a step to round(2.66 / 4 × 22,050).
    const auto shuffle = drumLoopSamples({.style = 4, .bpm = 120, .bars = 1});
    // Searching from 9,702 skips the kick on step 0. The swung position is 14,663.25 before
    // rounding.
    EXPECT_EQ(firstSound(shuffle, 9'702), 14'663u);
    const auto rock = drumLoopSamples({.style = 0, .bpm = 120, .bars = 1});
    EXPECT_EQ(firstSound(rock, 9'702), 11'025u);
}

struct SwingCase {
    std::size_t step;
    double swing;
    std::size_t first;
};

TEST(InstrumentSynth, CustomBarSwingMovesOddSixteenths)
{
    // Full swing delays an odd step by 0.6 of a sixteenth: step 1 goes from 5,512.5 to 1.6 ×
    // 5,512.5 = 8,820. Position and delay are added before rounding, as step 3 at half swing shows
    // with 3.3 × 5,512.5 = 18,191.25. Step 2 is even and does not move. Swing is clamped to 0 to
    // 1, so 7.0 acts like 1.0 and −2.0 like 0.0.
    const SwingCase cases[] = {{1, 0.0, 5'513},   {1, 1.0, 8'820},  {2, 1.0, 11'025},
                               {3, 0.5, 18'191},  {1, 7.0, 8'820},  {1, -2.0, 5'513}};
    for (const SwingCase& c : cases) {
        const auto s = drumLoopSamples({.bpm = 120,
                                        .bars = 1,
                                        .drumBars = std::vector<DrumBar>{barWith(&DrumBar::closedHat, c.step)},
                                        .swing = c.swing});
        EXPECT_EQ(firstSound(s), c.first) << "step " << c.step << " swing " << c.swing;
    }
}

TEST(InstrumentSynth, ChordRootsFollowTheTable)
{
    // Pitch classes count semitones up from C = 0. Surrounding spaces are ignored, but the root
    // letter must be upper case. Cb and E# are in the table, while Fb and B# give no root.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"C", 0},     {"Bb7", 10},         {" F#m ", 6},        {"Cb", 11},          {"E#", 5},
        {"Dbmaj7", 1}, {"Fb", std::nullopt}, {"B#", std::nullopt}, {"H", std::nullopt}, {"am", std::nullopt},
        {"", std::nullopt}, {"x", std::nullopt}};
    for (const auto& [chord, pc] : cases)
        EXPECT_EQ(bassRootPitchClass(chord), pc) << chord;
    // The m of "maj" must not read as minor, and neither must a capital M.
    EXPECT_TRUE(isMinorChord("Am7"));
    EXPECT_FALSE(isMinorChord("Amaj7"));
    EXPECT_FALSE(isMinorChord("CM7"));
}

TEST(InstrumentSynth, UnplayableChordsGiveSilenceOfFullLength)
{
    // Chords without a root must not shorten the part: four bars stay 4 × 88,200 = 352,800
    // samples.
    const auto bass = pcmOf(renderBassLine({.chords = {"H", "x", "am"}, .bpm = 120, .bars = 4}));
    ASSERT_EQ(bass.size(), 352'800u);
    EXPECT_TRUE(std::all_of(bass.begin(), bass.end(), [](std::int16_t v) { return v == 0; }));
    const auto pad = padSamples({.chords = {"Fb", "B#"}, .bpm = 120, .bars = 2, .ending = 1});
    EXPECT_EQ(pad.size(), 3 * kBar120);
    EXPECT_TRUE(silent(pad, 0, pad.size()));
}

TEST(InstrumentSynth, RootAndFifthPlaysTheRootThenTheFifthBelow)
{
    // Root A: key 45 for two beats (held 92 %), then key 40 from beat 3.
    const auto s = bassLineSamples({.chords = {"Am"}, .bpm = 120, .bars = 1, .style = 0});
    // Two beats held for 92 % end at 0.92 × 44,100 = 40,572, and the gap up to beat 3 is exactly
    // silent.
    EXPECT_TRUE(silent(s, 40'572, 44'100));
    // Neighbouring keys lie about 6 % apart, so a 2 % margin around 110 Hz still tells key 45 from
    // 44 or 46.
    EXPECT_NEAR(pitchOf(s, 0, 40'572), keyHz(45), keyHz(45) * 0.02);
    EXPECT_NEAR(pitchOf(s, 44'100, 84'672), keyHz(40), keyHz(40) * 0.02);
}

TEST(InstrumentSynth, LanesPickScaleStepsAndRests)
{
    // Lanes over C: 9 clamps to the octave, an absent slot rests, 0 is the root.
    const auto s = bassLineSamples(
        {.chords = {"C"}, .bpm = 120, .bars = 1, .lanes = BassLanes{9, std::nullopt, 0}});
    // A slot is an eighth, 11,025 samples, sounding for 92 % of it, 10,143. Key 48 is the octave
    // above the root C at 36.
    EXPECT_NEAR(pitchOf(s, 0, 10'143), keyHz(48), keyHz(48) * 0.05);
    EXPECT_TRUE(silent(s, 10'143, 22'050));
    EXPECT_NEAR(pitchOf(s, 22'050, 32'193), keyHz(36), keyHz(36) * 0.08);
    EXPECT_TRUE(silent(s, 32'193, s.size()));
}

TEST(InstrumentSynth, PadEndingRepeatsTheFirstChord)
{
    const auto s = padSamples({.chords = {"C", "F", "G"}, .bpm = 120, .bars = 2, .ending = 1});
    ASSERT_EQ(s.size(), 3 * kBar120);
    // The closing bar has to be C again, not the G that is next in the list. Exact equality also
    // means that no phase is carried over from the bar before.
    for (std::size_t i = 0; i < kBar120; ++i)
        ASSERT_EQ(s[2 * kBar120 + i], s[i]) << i;
}

TEST(InstrumentSynth, PreviewScalesALoudMixDownAsAWhole)
{
    const BassLineJob padJob{.chords = {"C", "Am"}, .bpm = 120, .bars = 2};
    const auto pad = padSamples(padJob);
    double peak = 0.0;
    for (double v : pad)
        peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 0.0);

    // One mix peaks above the 0.891 limit and one below it. At 2.0 the whole mix is multiplied by
    // 0.891 / 2 = 0.4455; at 0.5 it keeps its level.
    for (const double mixPeak : {2.0, 0.5}) {
        const double vol = mixPeak / peak;
        const auto out = pcmOf(renderLoopPreview({.bpm = 120, .bars = 2, .padChords = padJob.chords, .padVol = vol}));
        ASSERT_EQ(out.size(), pad.size());
        double scaledPeak = 0.0;
        for (double v : pad)
            scaledPeak = std::max(scaledPeak, std::abs(v * vol));
        const double scale = scaledPeak > 0.891 ? 0.891 / scaledPeak : 1.0;
        EXPECT_EQ(scale == 1.0, mixPeak == 0.5);
        // The factors are multiplied in a fixed order, since regrouping doubles can change the
        // last bit and with it a rounded sample.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], toSample16(pad[i] * vol * scale * 32'767.0)) << i;
    }
}

TEST(InstrumentSynth, PreviewIsBarsOfFourFourWhateverItsParts)
{
    // A 3/4 drum part is shorter than the preview and leaves the rest of it silent.
    const auto out = pcmOf(renderLoopPreview({.bpm = 120, .bars = 2, .drumStyle = 5}));
    // Two waltz bars end at 2 × 66,150 = 132,300, while the preview runs on to 176,400.
    ASSERT_EQ(out.size(), 2 * kBar120);
    EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 132'300, [](std::int16_t v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(out.begin() + 132'300, out.end(), [](std::int16_t v) { return v == 0; }));
    // Zero bars count as one, and a preview without parts still has its full length.
    EXPECT_EQ(pcmOf(renderLoopPreview({.bpm = 120, .bars = 0})).size(), kBar120);
}

TEST(ChordProgression, TakesChordTokensInOrderWithoutRepeats)
{
    // A direct repeat is dropped, but the Am after G is a new change and stays.
    EXPECT_EQ(chordProgressionOf(QStringLiteral("[Am]one [Am]two [F]three\n[C]four [G]five [Am]six")),
              (QStringList{"Am", "F", "C", "G", "Am"}));
    // Section headers, non-chords and tokens outside the bracket pattern are skipped.
    EXPECT_EQ(chordProgressionOf(QStringLiteral("[Verse 1]\n[Cmaj7/G]a [Bbx]b [H]c [ Am]d [F#m7b5]e [E]")),
              (QStringList{"Cmaj7/G", "F#m7b5", "E"}));
    // The list stops after eight chords, so the final B and C are cut off.
    EXPECT_EQ(chordProgressionOf(QStringLiteral("[A][B][C][D][E][F][G][A][B][C]")),
              (QStringList{"A", "B", "C", "D", "E", "F", "G", "A"}));
    EXPECT_TRUE(chordProgressionOf(QString()).isEmpty());
}

} // namespace
