// The click scheduler driven offline frame by frame: clock, bar structure, trainers, transport, ring.

#include "support/click_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using clicktest::baseConfig;
using clicktest::command;
using clicktest::Driver;
using pitchwell::ClickScheduler;

// A beat is 48000 × 60 / 120 = 24000 frames, and four of them make the bar.
constexpr std::int64_t kBar120 = 96000; // one 4/4 bar at 120 BPM, 48000 frames per second

TEST(ClickClock, OneHourAt120BpmLandsEveryClickOnItsExactFrame)
{
    Driver d;
    d.start(baseConfig());
    // 172,800,000 frames hold clicks 0 to 7199. The next one would fall exactly on the end of the
    // run, which is outside it, hence 7200 and not 7201.
    d.run(3600LL * 48000, 1000);
    const auto frames = d.recorder().frames();
    ASSERT_EQ(frames.size(), 7200u);
    for (std::size_t k = 0; k < frames.size(); ++k)
        ASSERT_EQ(frames[k], static_cast<std::int64_t>(k) * 24000) << k;
}

TEST(ClickClock, IntervalsFollowTempoSubdivisionAndSwing)
{
    struct Case {
        double rate;
        std::int64_t microBpm;
        int subdivision;
        double swing;
        std::int64_t first, second; // alternating intervals
    };
    // A beat lasts rate × 60 / BPM frames, 26460 in the first case. Swing splits a pair of pulses:
    // with subdivision 2 at 120 BPM the pair is 24000 frames, so 0.6 gives 14400 and 9600. With
    // subdivision 4 the pair is 12000 frames, so the same swing gives 7200 and 4800.
    const Case cases[] = {
        {44100, 100'000'000, 1, 0.5, 26460, 26460},
        {48000, 120'000'000, 2, 0.5, 12000, 12000},
        {48000, 120'000'000, 2, 0.6, 14400, 9600},
        {48000, 120'000'000, 2, 0.75, 18000, 6000},
        {48000, 120'000'000, 3, 0.75, 8000, 8000}, // an odd subdivision ignores swing
        {48000, 120'000'000, 4, 0.6, 7200, 4800},
    };
    for (const Case& c : cases) {
        Driver d(c.rate);
        MnConfig config = baseConfig();
        config.tempoMicroBpm = c.microBpm;
        config.subdivision = c.subdivision;
        config.swing = c.swing;
        d.start(config);
        // Twenty seconds suffice for the slowest case: 882000 / 26460 gives 34 clicks, above the
        // 30 asked for below.
        d.run(static_cast<std::int64_t>(c.rate) * 20, 441);
        const auto frames = d.recorder().frames();
        ASSERT_GT(frames.size(), 30u);
        // Click 0 opens a pair, so an odd k closes the first interval of a pair and an even k the
        // second.
        for (std::size_t k = 1; k < frames.size(); ++k)
            ASSERT_EQ(frames[k] - frames[k - 1], k % 2 == 1 ? c.first : c.second)
                << "rate " << c.rate << " subdivision " << c.subdivision << " swing " << c.swing << " click " << k;
    }
}

TEST(ClickClock, FractionalTempoNeverDriftsAndFinerDigitsAreTruncated)
{
    // 97.3 BPM at 44100, subdivision 3: click k lies on floor(k × num ÷ den) for ten minutes.
    const std::int64_t numerator = 44100LL * 60000 * 1000;
    // The quotient is about 9064.75 frames, so clicks 1, 2 and 3 lie on 9064, 18129 and 27194.
    // Adding a rounded interval each time would drift; the position has to come from the whole
    // product.
    const std::int64_t denominator = 97300LL * 3 * 1000;
    // Both tempos must give identical frames, because the digits below a thousandth of a BPM are
    // cut: 97.300999 counts as 97.300.
    for (std::int64_t microBpm : {97'300'000LL, 97'300'999LL}) {
        Driver d(44100);
        MnConfig config = baseConfig();
        config.tempoMicroBpm = microBpm;
        config.subdivision = 3;
        d.start(config);
        d.run(600LL * 44100, 288);
        const auto frames = d.recorder().frames();
        // 97.3 × 3 clicks a minute over ten minutes make 2919, the first of them on frame 0.
        ASSERT_EQ(frames.size(), 2919u);
        for (std::size_t k = 0; k < frames.size(); ++k)
            ASSERT_EQ(frames[k], static_cast<std::int64_t>(k) * numerator / denominator) << microBpm << " click " << k;
    }
}

TEST(ClickStructure, CountInAccentsEveryBeatThenRunsWithTheLevels)
{
    Driver d;
    MnConfig config = baseConfig();
    config.countInBars = 2;
    config.subdivision = 2;
    d.start(config);
    std::map<std::int64_t, std::set<int>> signalsByBar;
    std::int64_t runningFrom = -1;
    // Running one block at a time yields a snapshot after every 288 frames, which is what lets the
    // test see when the signal changes.
    for (int block = 0; block < 4 * kBar120 / 288; ++block) {
        d.run(288, 288);
        const MnSnapshot s = d.snapshot();
        signalsByBar[s.bar].insert(s.signal);
        if (s.signal == 2 && runningFrom < 0)
            runningFrom = s.framePosition;
    }
    EXPECT_EQ(signalsByBar[-2], std::set<int>{1});
    // The signal turns to 2 before bar 0 begins at frame 192000, so bar -1 must contain 1 but need
    // not hold it alone.
    EXPECT_TRUE(signalsByBar[-1].contains(1));
    EXPECT_EQ(signalsByBar[0], std::set<int>{2});
    // 180000 is exactly 625 × 288, so that pulse opens a block and the snapshot after the block
    // reads 180288.
    EXPECT_EQ(runningFrom, 180000 + 288 - 180000 % 288); // the buffer of the last count-in click (pulse 1 of beat 3)

    const auto& events = d.events();
    std::size_t k = 0;
    for (; k < events.size() && events[k].bar < 0; ++k) {
        EXPECT_EQ(events[k].frame, static_cast<std::int64_t>(k) * 24000); // beats only, no between-beat clicks
        EXPECT_EQ(events[k].sampleIndex, 1);
        EXPECT_FLOAT_EQ(events[k].gain, 1.0f);
    }
    // Two count-in bars of four beats. Without this count the loop above would also pass on an
    // empty event list.
    EXPECT_EQ(k, 8u);
    ASSERT_GT(events.size(), k + 3);
    EXPECT_EQ(events[k].frame, 2 * kBar120); // bar 0: accent, soft half beat, normal beat
    EXPECT_EQ(events[k].sampleIndex, 1);
    EXPECT_EQ(events[k + 1].frame, 2 * kBar120 + 12000);
    EXPECT_EQ(events[k + 1].sampleIndex, 0);
    EXPECT_FLOAT_EQ(events[k + 1].gain, 0.5f);
    EXPECT_EQ(events[k + 2].sampleIndex, 0);
    EXPECT_FLOAT_EQ(events[k + 2].gain, 0.9f);
}

TEST(ClickStructure, SnapshotPhasesFollowTheFramePosition)
{
    Driver d;
    d.start(baseConfig());
    d.run(36000, 1000); // half way between beat 1 (24000) and beat 2
    const MnSnapshot s = d.snapshot();
    // One step for each rendered block: 36000 frames in blocks of 1000.
    EXPECT_EQ(s.sequence, 36);
    EXPECT_EQ(s.startCount, 1);
    EXPECT_EQ(s.framePosition, 36000);
    EXPECT_EQ(s.bar, 0);
    EXPECT_EQ(s.beatInBar, 1);
    // Phase runs within the beat, (36000 - 24000) / 24000, and barPhase within the bar, 36000 /
    // 96000.
    EXPECT_DOUBLE_EQ(s.phase, 0.5);
    EXPECT_DOUBLE_EQ(s.barPhase, 0.375);
    EXPECT_EQ(s.tempoMicroBpm, 120'000'000);
    EXPECT_EQ(s.signal, 2);
    EXPECT_EQ(s.sampleRate, 48000);
}

TEST(ClickStructure, ConfigureWaitsForTheNextBarOrForBarZero)
{
    struct Case {
        int countIn;
        std::int64_t sendAt;   // frames after the start
        std::int64_t effectAt; // frame of the first click with the new configuration
    };
    // The first case sends in the middle of bar 3, at frame 336000, and expects the change at
    // 384000. The second sends 100 frames into the last count-in bar, at 96100, and expects it at
    // 192000, where bar 0 starts.
    const Case cases[] = {{0, 3 * kBar120 + kBar120 / 2, 4 * kBar120}, {2, kBar120 + 100, 2 * kBar120}};
    for (const Case& c : cases) {
        Driver d;
        MnConfig config = baseConfig();
        config.countInBars = c.countIn;
        d.start(config);
        d.run(c.sendAt, 1000);
        MnConfig changed = config;
        changed.soundIndex = 2;
        changed.tempoMicroBpm = 60'000'000;
        d.post(command(ClickScheduler::Configure, changed));
        d.run(3 * kBar120, 1000);
        bool seenNew = false;
        std::int64_t previous = -1;
        for (const auto& e : d.events()) {
            // Each sound owns two neighbouring sample indices, normal then accent, so halving
            // gives the sound: 4 and 5 both belong to sound 2.
            const bool isNew = e.sampleIndex / 2 == 2;
            if (isNew && !seenNew) {
                EXPECT_EQ(e.frame, c.effectAt) << "count-in " << c.countIn;
                seenNew = true;
            } else if (isNew) {
                EXPECT_EQ(e.frame - previous, 48000); // 60 BPM counts from the bar line
            } else {
                // An old click after the first new one would mean that the two configurations
                // overlap.
                EXPECT_FALSE(seenNew);
                EXPECT_LT(e.frame, c.effectAt);
            }
            previous = e.frame;
        }
        // The checks on new clicks run only if one appears, so this catches a change that never
        // took effect.
        EXPECT_TRUE(seenNew);
    }
}

TEST(ClickStructure, GapTrainerSilencesItsBarsIncludingThePolyLayer)
{
    Driver d;
    MnConfig config = baseConfig();
    config.gapPlayBars = 2;
    config.gapMuteBars = 1;
    config.polyCount = 3;
    d.start(config);
    std::map<std::int64_t, std::set<int>> mutedByBar;
    for (int block = 0; block < 10 * kBar120 / 480; ++block) {
        d.run(480, 480);
        // The flag belongs to the bar of the next click; sample it before the bar's last beat.
        const MnSnapshot s = d.snapshot();
        // A snapshot at 72000 still counts, because the block that ended there has not yet
        // rendered the beat on that frame. One block later the next click is in the following bar,
        // and so is the flag.
        if (const std::int64_t within = s.framePosition % kBar120; within > 0 && within <= 3 * 24000)
            mutedByBar[s.bar].insert(s.muted);
    }
    std::map<std::int64_t, int> clicksByBar;
    for (const auto& e : d.events())
        ++clicksByBar[e.frame / kBar120];
    for (std::int64_t bar = 0; bar < 9; ++bar) {
        // The cycle is two played bars and one muted bar, so bars 2, 5 and 8 are silent.
        const bool silent = bar % 3 == 2;
        // The poly layer's first click shares its frame with beat 0 but is an event of its own, so
        // a played bar counts seven.
        EXPECT_EQ(clicksByBar[bar], silent ? 0 : 4 + 3) << bar;
        EXPECT_EQ(mutedByBar[bar], std::set<int>{silent ? 1 : 0}) << bar;
    }
}

// The beats whose main click sounded, per beat from the first one of `fromBar`.
std::vector<bool> soundedBeats(const std::vector<ClickScheduler::ClickEvent>& events, std::int64_t fromBar, int beats)
{
    // Fits only 4/4 at 120 BPM and 48000 frames a second, since beats are found by dividing the
    // frame by 24000. Clicks of the poly layer and between beats are skipped, so a beat reads true
    // only for its own main click.
    std::vector<bool> sounded(static_cast<std::size_t>(beats), false);
    for (const auto& e : events) {
        const std::int64_t beat = e.frame / 24000 - fromBar * 4;
        if (!e.poly && e.pulse == 0 && beat >= 0 && beat < beats)
            sounded[static_cast<std::size_t>(beat)] = true;
    }
    return sounded;
}

TEST(ClickStructure, RandomMuteDropsBeatsWithTheirSubdivisions)
{
    Driver all;
    MnConfig config = baseConfig();
    config.subdivision = 2;
    config.randomMuteProbability = 1;
    all.start(config);
    all.run(4 * kBar120, 1000);
    // With probability 1 even the half beats must be gone, which shows that they fall with their
    // beat.
    EXPECT_TRUE(all.events().empty());

    // A probability of 0 leaves the generator alone: a later change to 0.5 (at bar 2) drops the same
    // beats as a start with 0.5 and the same seed.
    MnConfig half = baseConfig();
    half.randomMuteProbability = 0.5;
    half.randomSeed = 12345;
    Driver fresh;
    fresh.start(half);
    fresh.run(8 * kBar120, 1000);

    MnConfig off = half;
    off.randomMuteProbability = 0;
    Driver later;
    later.start(off);
    later.run(kBar120 + 10, 1000);
    // Sent at frame 96010, inside bar 1, so it takes effect on the bar line at 192000 and the
    // comparison starts at bar 2.
    later.post(command(ClickScheduler::Configure, half));
    later.run(9 * kBar120, 1000);

    const auto expected = soundedBeats(fresh.events(), 0, 24);
    // If the eight beats at probability 0 had drawn random numbers, the pattern here would be
    // shifted against the fresh start.
    EXPECT_EQ(soundedBeats(later.events(), 2, 24), expected);
    // Together with the next line this demands a mixed pattern; two lists of all true or all false
    // would match without proving anything.
    EXPECT_NE(std::count(expected.begin(), expected.end(), true), 0);
    EXPECT_NE(std::count(expected.begin(), expected.end(), false), 0);
}

TEST(ClickStructure, PolyrhythmDividesTheBarEvenlyWithAnAccentFirst)
{
    Driver d;
    MnConfig config = baseConfig();
    config.polyCount = 3;
    config.swing = 0.75; // no effect on the poly layer
    config.subdivision = 2;
    d.start(config);
    d.run(5 * kBar120, 288);
    std::vector<ClickScheduler::ClickEvent> poly;
    for (const auto& e : d.events())
        if (e.poly)
            poly.push_back(e);
    ASSERT_EQ(poly.size(), 15u);
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const std::int64_t bar = static_cast<std::int64_t>(k / 3);
        // Three clicks over 96000 frames lie 32000 apart, at 0, 32000 and 64000 in each bar.
        EXPECT_EQ(poly[k].frame, bar * kBar120 + static_cast<std::int64_t>(k % 3) * 32000) << k;
        EXPECT_EQ(poly[k].sampleIndex, k % 3 == 0 ? 11 : 10) << k;
        EXPECT_FLOAT_EQ(poly[k].gain, 0.8f);
    }
}

TEST(ClickStructure, BeatLevelsPickSampleAndGain)
{
    struct Expect {
        int sampleIndex; // -1: no click
        float gain;
    };
    MnConfig config = baseConfig();
    config.beatsPerBar = 5;
    config.subdivision = 2;
    config.accentGain = 0.8;
    const std::uint8_t levels[] = {4, 3, 2, 1, 0};
    std::copy(std::begin(levels), std::end(levels), config.beatLevels);
    const Expect expected[] = {
        {1, 0.8f}, {0, 0.5f},  // level 4, then the soft between-beat click
        {1, 0.56f}, {0, 0.5f}, // level 3: 0.7 × accent
        {0, 0.9f}, {0, 0.5f},  // level 2
        {0, 0.5f}, {0, 0.5f},  // level 1: normal sample at the soft gain
        {-1, 0}, {-1, 0},      // level 0 silences the beat and its between-beat click
    };
    // The second value is low enough to drop the between-beat clicks altogether, while the main
    // click of a level 1 beat still sounds at that gain.
    for (double soft : {0.5, 0.004}) {
        config.softGain = soft;
        Driver d;
        d.start(config);
        d.run(5 * 24000, 1000);
        // Keyed by frame, so that a missing click can be told from a late one. With no poly layer
        // here, each frame has at most one click.
        std::map<std::int64_t, ClickScheduler::ClickEvent> byFrame;
        for (const auto& e : d.events())
            byFrame[e.frame] = e;
        for (int k = 0; k < 10; ++k) {
            const auto it = byFrame.find(k * 12000LL);
            const bool between = k % 2 == 1;
            const bool silentBetween = between && soft <= 0.004;
            // Click 6 is at 72000, the main click of beat 3, whose level is 1. Its gain follows
            // `soft` instead of the fixed value in the table.
            const bool level1Main = k == 6;
            if (expected[k].sampleIndex < 0 || silentBetween) {
                EXPECT_EQ(it, byFrame.end()) << "click " << k << " soft " << soft;
                continue;
            }
            ASSERT_NE(it, byFrame.end()) << "click " << k << " soft " << soft;
            EXPECT_EQ(it->second.sampleIndex, expected[k].sampleIndex) << k;
            EXPECT_FLOAT_EQ(it->second.gain, between || level1Main ? static_cast<float>(soft) : expected[k].gain) << k;
        }
    }
}

// The tempo of every bar, read from the first interval of the bar.
std::map<std::int64_t, double> bpmByBar(const std::vector<ClickScheduler::ClickEvent>& events)
{
    // Needs one click a beat, without subdivision or poly layer, so that beats 0 and 1 are
    // neighbours in the list. A distance of 28800 frames reads as 2,880,000 / 28800 = 100 BPM. A
    // bar whose beat 1 was not rendered has no entry.
    std::map<std::int64_t, double> out;
    for (std::size_t k = 1; k < events.size(); ++k)
        if (events[k].beat == 1 && events[k - 1].beat == 0)
            out[events[k].bar] = 48000.0 * 60 / static_cast<double>(events[k].frame - events[k - 1].frame);
    return out;
}

TEST(ClickRamps, StepAndLinearTrainersReachTheirTargets)
{
    struct Case {
        int mode;
        std::int64_t step;
        int every;
        std::int64_t target;
        std::map<std::int64_t, double> expected;
    };
    // Mode 1 climbs in steps: 4 BPM every 2 bars gives 100 + 4 × 4 = 116 in bar 8. A step of 0
    // behaves like 4 BPM. Mode 2 spreads the change evenly over the bars, 60 / 8 = 7.5 BPM for
    // each. In the last case the positive step is taken downwards, and 92 goes to 90 rather than
    // 88.
    const Case cases[] = {
        {1, 4'000'000, 2, 120'000'000, {{0, 100}, {1, 100}, {2, 104}, {3, 104}, {4, 108}, {8, 116}, {10, 120}, {13, 120}}},
        {1, 0, 2, 120'000'000, {{2, 104}, {6, 112}, {10, 120}, {12, 120}}},
        {2, 0, 8, 160'000'000, {{0, 100}, {1, 107.5}, {4, 130}, {8, 160}, {12, 160}}},
        {1, 4'000'000, 1, 90'000'000, {{1, 96}, {2, 92}, {3, 90}, {6, 90}}}, // down, never past the target
    };
    for (const Case& c : cases) {
        Driver d;
        MnConfig config = baseConfig();
        config.tempoMicroBpm = 100'000'000;
        config.rampMode = c.mode;
        config.rampStepMicroBpm = c.step;
        config.rampEveryBars = c.every;
        config.rampTargetMicroBpm = c.target;
        d.start(config);
        // Fourteen bars at 90 BPM, the slowest tempo in the table, so bar 13 is reached in every
        // case.
        d.run(14LL * 4 * 48000 * 60 / 90, 441);
        const auto measured = bpmByBar(d.events());
        for (const auto& [bar, bpm] : c.expected) {
            ASSERT_TRUE(measured.contains(bar)) << bar;
            // Clicks lie on whole frames, and the tolerance is the tempo error of one frame in a
            // beat: at 120 BPM, 14400 / 2,880,000 = 0.005.
            EXPECT_NEAR(measured.at(bar), bpm, bpm * bpm / (48000 * 60)) << "mode " << c.mode << " bar " << bar;
        }
    }
}

TEST(ClickRamps, SetTempoEndsARamp)
{
    Driver d;
    MnConfig config = baseConfig();
    config.tempoMicroBpm = 100'000'000;
    config.rampMode = 2;
    config.rampEveryBars = 8;
    config.rampTargetMicroBpm = 160'000'000;
    d.start(config);
    // Bar 1 already runs at 107.5 BPM, so bar 2 begins near frame 222360 and frame 230500 lies
    // inside it.
    d.run(2 * 4 * 28800 + 100, 441); // into bar 2
    d.setTempo(90'000'000);
    d.run(8 * 4 * 32000, 441);
    const auto measured = bpmByBar(d.events());
    // Bar 2 is left out because the tempo changes within it. From bar 3 on the ramp would have
    // shown more than 120 BPM.
    for (std::int64_t bar = 3; bar < 8; ++bar)
        EXPECT_NEAR(measured.at(bar), 90, 0.01) << bar;
    EXPECT_EQ(d.snapshot().tempoMicroBpm, 90'000'000);
}

// The mixer has one loop per common channel count: each must put exactly the mono samples in every
// channel, with overlapping voices (fast subdivisions and a polyrhythm) and blocks that cut clicks.
TEST(ClickMix, EveryChannelCountCarriesTheMonoSamples)
{
    MnConfig config = baseConfig();
    config.tempoMicroBpm = 240'000'000;
    config.subdivision = 4;
    config.polyCount = 3;
    // Every channel count gets a new scheduler with the same start command, so the renders are
    // frame for frame comparable.
    const auto render = [&](int channels) {
        ClickScheduler scheduler;
        scheduler.rebuildSamples(48000);
        scheduler.post(command(ClickScheduler::Start, config));
        std::vector<float> audio;
        // A pulse is 3000 frames here, no multiple of 333, so clicks start and end inside blocks.
        std::vector<float> block(333 * static_cast<std::size_t>(channels));
        for (int b = 0; b < 300; ++b) {
            scheduler.render(block.data(), 333, channels);
            audio.insert(audio.end(), block.begin(), block.end());
        }
        return audio;
    };
    const std::vector<float> mono = render(1);
    // Guards against comparing silence with silence in the loops below.
    ASSERT_GT(std::count_if(mono.begin(), mono.end(), [](float v) { return v != 0.0f; }), 10'000);
    for (const int channels : {2, 3, 6}) {
        const std::vector<float> audio = render(channels);
        ASSERT_EQ(audio.size(), mono.size() * static_cast<std::size_t>(channels));
        for (std::size_t f = 0; f < mono.size(); ++f)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(audio[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)], mono[f])
                    << channels << " channels, frame " << f << ", channel " << c;
    }
}

TEST(ClickTransport, StopFadesTheSoundingTailsInOneBuffer)
{
    Driver d;
    d.start(baseConfig());
    // Beat 1 starts at 24000, which puts its voice at sample 100 when the stop arrives.
    d.run(24100, 100); // beat 1 (normal sample, gain 0.9) has played 100 frames
    d.post(command(ClickScheduler::Stop));
    std::vector<float> audio;
    const int f = 441;
    d.run(f, f, &audio);
    const std::vector<float>& sample = d.scheduler().sample(0);
    for (int i = 0; i < f; ++i) {
        // The fade is linear over the buffer: full level at i = 0, half near 220 and 1/441 on the
        // last frame. Output is interleaved stereo, hence the factor 2 in the index.
        const float expected = sample[100 + static_cast<std::size_t>(i)] * 0.9f * 0.85f * (1.0f - float(i) / f);
        ASSERT_NEAR(audio[2 * static_cast<std::size_t>(i)], expected, 1e-6f) << i;
        ASSERT_EQ(audio[2 * static_cast<std::size_t>(i) + 1], audio[2 * static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(d.snapshot().signal, 0);
    // The buffer that fades out does not advance the position.
    EXPECT_EQ(d.snapshot().framePosition, 24100);

    const std::size_t clicks = d.events().size();
    audio.clear();
    // One second would hold two beats at 120 BPM; after the fade it must hold exact zeros.
    d.run(48000, 441, &audio);
    EXPECT_EQ(d.events().size(), clicks);
    EXPECT_EQ(std::count(audio.begin(), audio.end(), 0.0f), static_cast<std::ptrdiff_t>(audio.size()));
}

TEST(ClickTransport, ResumeKeepsTheRemainingFramesToTheNextClick)
{
    Driver d;
    d.start(baseConfig());
    // Stops 18000 frames short of the click on 48000, with beat 1 already played.
    d.run(30000, 1000);
    d.post(command(ClickScheduler::Pause));
    std::vector<float> audio;
    d.run(7000, 1000, &audio);
    EXPECT_EQ(d.snapshot().signal, 3);
    EXPECT_EQ(d.snapshot().framePosition, 30000);
    EXPECT_EQ(std::count(audio.begin(), audio.end(), 0.0f), static_cast<std::ptrdiff_t>(audio.size())); // voices cut

    d.post(command(ClickScheduler::Resume));
    audio.clear();
    d.run(20000, 1000, &audio);
    const auto first = std::find_if(audio.begin(), audio.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, audio.end());
    const auto& sample = d.scheduler().sample(0);
    const auto sampleStart = std::find_if(sample.begin(), sample.end(), [](float v) { return v != 0.0f; });
    // The click must start 18000 frames after the resume. Its sample may open with zeros, so their
    // number is added before comparing with the first audible frame; the division by 2 turns
    // stereo values into frames.
    EXPECT_EQ((first - audio.begin()) / 2, 18000 + (sampleStart - sample.begin()));
    EXPECT_EQ(d.snapshot().signal, 2);
}

TEST(ClickTransport, TwentyFifthVoiceCutsTheLongestPlaying)
{
    // 400 BPM, pulse group 8, subdivision 12: a click every 75 frames, while a cowbell lasts 4080.
    Driver d;
    MnConfig config = baseConfig();
    config.tempoMicroBpm = 400'000'000;
    config.pulseGroup = 8;
    config.subdivision = 12;
    config.soundIndex = 4;
    config.masterGain = 0.05f;
    // The interval is 48000 × 60 / 400 = 7200 frames, divided by 8 and then by 12. A sample of
    // 4080 frames would overlap about 54 others, far beyond the 24 voices.
    d.start(config);
    std::vector<float> audio;
    const int block = 75;
    d.run(100 * block, block, &audio);
    const auto& events = d.events();
    ASSERT_EQ(events.size(), 100u);
    const float level = 0.05f * 0.85f;
    // Voices are first cut at click 24, so from 30 on the limit is in force throughout.
    for (std::size_t k = 30; k < 100; ++k) {
        for (int i = 0; i < block; ++i) {
            const std::int64_t t = static_cast<std::int64_t>(k) * block + i;
            float expected = 0;
            // The oldest voice kept is at most 23 × 75 + 74 = 1799 frames old, still inside its
            // sample, so a voice cut too early or too late changes the sum.
            for (std::size_t j = k - 23; j <= k; ++j) { // the newest 24 clicks
                const auto& sample = d.scheduler().sample(events[j].sampleIndex);
                expected += sample[static_cast<std::size_t>(t - events[j].frame)] * events[j].gain * level;
            }
            ASSERT_NEAR(audio[2 * static_cast<std::size_t>(t)], expected, 1e-5f) << "frame " << t;
        }
    }
}

TEST(ClickRing, LaterSettingsNeverEraseAPendingStop)
{
    // With 0 the stop is the oldest pending command; with 31 it takes the last free place of the
    // ring. The 40 tempo changes that follow overflow the ring in both cases.
    for (int before : {0, 31}) {
        Driver d;
        d.start(baseConfig());
        d.run(30000, 1000);
        for (int i = 0; i < before; ++i)
            d.setTempo(100'000'000 + i);
        d.post(command(ClickScheduler::Stop));
        for (int i = 0; i < 40; ++i)
            d.setTempo(130'000'000 + i);
        // Commands act when a block is rendered, so the count is taken before the run and must not
        // grow in it.
        const std::size_t clicks = d.events().size();
        d.run(5 * 48000, 1000);
        EXPECT_EQ(d.snapshot().signal, 0) << before;
        EXPECT_EQ(d.events().size(), clicks) << before;
    }
}

TEST(ClickRing, AFullRingStillTakesTheLatestTransportCommand)
{
    Driver d;
    d.start(baseConfig());
    d.run(1000, 1000);
    // Fills the ring with tempos ending in 000 to 031, leaving no free place for the pause.
    for (int i = 0; i < 32; ++i)
        d.setTempo(100'000'000 + i);
    d.post(command(ClickScheduler::Pause));
    d.post(command(ClickScheduler::Stop)); // replaces the pause: the latest intent wins
    d.setTempo(90'000'000);                // dropped: the newest pending is a transport command
    d.run(1000, 1000);
    EXPECT_EQ(d.snapshot().signal, 0);
    // The pause took the place of the newest tempo, 100,000,031, so the one before it is the last
    // to be applied.
    EXPECT_EQ(d.snapshot().tempoMicroBpm, 100'000'030);
}

} // namespace
