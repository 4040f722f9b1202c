// The pitch tracker: derived parameters, the spectral NSDF against its defining sums, and the
// readings it composes from test signals.

#include "nsdf.h"
#include "pitch_tracker.h"
#include "real_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Allocations made by this thread, counted by the replaced global operator new below.
thread_local long t_allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The replaced operator new takes its memory from malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using pitchwell::Nsdf;
using pitchwell::PitchTracker;
using pitchwell::RealFft;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

TnConfig config(double a4 = 440, double minHz = 55, double maxHz = 1200, int target = -1, int smoothing = 0,
                double inTune = 5)
{
    return TnConfig{a4, minHz, maxHz, inTune, target, smoothing};
}

// A phase-continuous signal made of segments of steady sines.
struct Segment {
    double hz;
    double amplitude;
    std::size_t samples;
};

std::vector<float> tones(const std::vector<Segment>& segments, double rate)
{
    std::vector<float> out;
    double phase = 0.0;
    for (const Segment& s : segments) {
        for (std::size_t i = 0; i < s.samples; ++i) {
            out.push_back(static_cast<float>(s.amplitude * std::sin(phase)));
            phase = std::fmod(phase + kTwoPi * s.hz / rate, kTwoPi);
        }
    }
    return out;
}

// Every reading the tracker composes, fed one hop at a time (a hop makes at most one analysis).
std::vector<TnReading> readingsOf(PitchTracker& tracker, const std::vector<float>& signal)
{
    std::vector<TnReading> out;
    const std::size_t hop = static_cast<std::size_t>(tracker.params().hop * tracker.params().decimation);
    for (std::size_t at = 0; at < signal.size(); at += hop) {
        tracker.feed(signal.data() + at, std::min(hop, signal.size() - at));
        TnReading r{};
        if (tracker.latestReading(r) && (out.empty() || r.sequence != out.back().sequence))
            out.push_back(r);
    }
    return out;
}

} // namespace

TEST(PitchTrackerParams, FollowTheRateAndTheRange)
{
    struct Case {
        double rate;
        double minHz;
        double usedRate;
        int decimation;
        int n;
        int shortest;
        int longest;
    };
    const Case cases[] = {
        {44100, 55, 44100, 1, 2048, 36, 802},
        {48000, 55, 48000, 1, 2048, 40, 873},
        {96000, 55, 96000, 2, 2048, 40, 873},
        {384000, 55, 384000, 8, 2048, 40, 873},
        {500, 55, 48000, 1, 2048, 40, 873},
        {std::numeric_limits<double>::quiet_NaN(), 55, 48000, 1, 2048, 40, 873},
        {400000, 55, 48000, 1, 2048, 40, 873},
        {44100, 30, 44100, 1, 4096, 36, 1470},
        {70000, 20, 70000, 1, 8192, 58, 3500},
        {8000, 200, 8000, 1, 1024, 6, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, minHz " << c.minHz);
        PitchTracker tracker(config(440, c.minHz));
        tracker.setSampleRate(c.rate);
        const auto& p = tracker.params();
        EXPECT_EQ(p.sampleRate, c.usedRate);
        EXPECT_EQ(p.decimation, c.decimation);
        EXPECT_DOUBLE_EQ(p.analysisRate, c.usedRate / c.decimation);
        EXPECT_EQ(p.windowLength, c.n);
        EXPECT_EQ(p.hop, c.n / 2);
        EXPECT_EQ(p.shortestLag, c.shortest);
        EXPECT_EQ(p.longestLag, c.longest);
    }
}

TEST(RealFft, MatchesTheDefiningSumAndInvertsItself)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // 4 and 8 take the short paths of the transform; 32 and 64 end on an odd and an even stage.
    for (int size : {4, 8, 16, 32, 64, 1024}) {
        SCOPED_TRACE(size);
        std::vector<double> x(size);
        for (double& v : x)
            v = dist(rng);
        RealFft fft;
        fft.prepare(size);
        std::vector<double> re(fft.bins()), im(fft.bins()), back(size);
        fft.forward(x.data(), re.data(), im.data());
        for (int k = 0; k < fft.bins(); ++k) {
            std::complex<double> sum;
            for (int n = 0; n < size; ++n)
                sum += x[n] * std::polar(1.0, -kTwoPi * ((k * n) % size) / size);
            EXPECT_NEAR(re[k], sum.real(), 1e-12) << "bin " << k;
            EXPECT_NEAR(im[k], sum.imag(), 1e-12) << "bin " << k;
        }
        fft.inverse(re.data(), im.data(), back.data());
        for (int n = 0; n < size; ++n)
            EXPECT_NEAR(back[n], x[n], 1e-14) << "sample " << n;
    }
}

// The NSDF is a ratio of the two sums, so its difference between the two forms is the products'
// difference relative to the window's energy.
TEST(Nsdf, SpectralFormEqualsTheDefiningSums)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    struct Case {
        int n;
        int longest;
        float offset; // a mean for the spectra to remove
    };
    const Case cases[] = {{1024, 40, 0.0f}, {2048, 802, 0.3f}, {4096, 1470, -0.05f}, {8192, 3500, 0.0f},
                          {2048, 1024, 0.0f}, {2048, 1500, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.n << ", lags to " << c.longest);
        Nsdf nsdf;
        nsdf.prepare(c.n, c.longest);
        // A run of half-overlapping windows (the second half's spectrum is reused), then one that
        // does not continue the run.
        std::vector<float> stream(static_cast<std::size_t>(c.n) * 3);
        for (float& v : stream)
            v = dist(rng) + c.offset;
        std::vector<float> unrelated(static_cast<std::size_t>(c.n));
        for (float& v : unrelated)
            v = dist(rng);
        std::vector<const float*> windows;
        for (int at = 0; at + c.n <= static_cast<int>(stream.size()); at += c.n / 2)
            windows.push_back(stream.data() + at);
        windows.push_back(unrelated.data());

        std::vector<double> direct(c.longest + 1);
        for (std::size_t w = 0; w < windows.size(); ++w) {
            SCOPED_TRACE(testing::Message() << "window " << w);
            ASSERT_GT(nsdf.analyse(windows[w], 0.0), 0.0);
            Nsdf::direct(windows[w], c.n, c.longest, direct.data());
            double worst = 0.0;
            for (int lag = 2; lag <= c.longest; ++lag)
                worst = std::max(worst, std::fabs(nsdf.values()[lag] - direct[lag]));
            EXPECT_LE(worst, 1e-9);
        }
    }
}

TEST(Nsdf, QuietWindowsAnswerTheirRmsAndLeaveTheValues)
{
    Nsdf nsdf;
    nsdf.prepare(1024, 100);
    const std::vector<float> loud = tones({{440, 0.5, 1024}}, 44100);
    ASSERT_NEAR(nsdf.analyse(loud.data(), 0.0025), 0.5 / std::sqrt(2.0), 0.01);
    const std::vector<double> before(nsdf.values(), nsdf.values() + 101);
    // A constant offset is no signal at all.
    const std::vector<float> quiet(1024, 0.25f);
    EXPECT_NEAR(nsdf.analyse(quiet.data(), 0.0025), 0.0, 1e-12);
    EXPECT_EQ(std::vector<double>(nsdf.values(), nsdf.values() + 101), before);
}

TEST(PitchTrackerReadings, SteadySines)
{
    struct Case {
        const char* what;
        TnConfig cfg;
        double rate;
        double hz;
        std::int64_t firstTimestampUs;
        std::int64_t secondTimestampUs;
        int note;
        double referenceHz;
        double cents;
        int state;
    };
    const Case cases[] = {
        {"A at 440", config(), 44100, 440, 46439, 69659, 69, 440.0, 0.0, 3},
        {"A at 442", config(442), 44100, 440, 46439, 69659, 69, 442.0, -7.85, 2},
        {"target E", config(440, 55, 1200, 64), 44100, 440, 46439, 69659, 64, 329.63, 500.0, 2},
        {"A at 96 kHz", config(), 96000, 440, 42666, 64000, 69, 440.0, 0.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitchTracker tracker(c.cfg);
        tracker.setSampleRate(c.rate);
        const auto readings = readingsOf(tracker, tones({{c.hz, 0.5, static_cast<std::size_t>(c.rate)}}, c.rate));
        ASSERT_GE(readings.size(), 10u);
        EXPECT_EQ(readings[0].sequence, 1);
        EXPECT_EQ(readings[0].timestampUs, c.firstTimestampUs);
        EXPECT_EQ(readings[1].sequence, 2);
        EXPECT_EQ(readings[1].timestampUs, c.secondTimestampUs);
        const TnReading& first = readings[0];
        EXPECT_EQ(first.midiNote, c.note);
        EXPECT_NEAR(first.referenceHz, c.referenceHz, 0.01);
        EXPECT_NEAR(first.cents, c.cents, 0.1);
        EXPECT_EQ(first.signalState, c.state);
        for (const TnReading& r : readings) {
            EXPECT_NEAR(r.frequencyHz, c.hz, c.hz * 1e-4) << "sequence " << r.sequence;
            EXPECT_EQ(r.midiNote, c.note);
            EXPECT_EQ(r.octave, c.note / 12 - 1);
            EXPECT_NEAR(r.cents, c.cents, 0.1);
            EXPECT_EQ(r.signalState, c.state);
            EXPECT_GT(r.clarity, 0.99);
            EXPECT_NEAR(r.level, 0.5, 0.001);
            // A hop holds whole periods only by chance, hence the margin.
            EXPECT_NEAR(r.levelDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.15);
            EXPECT_EQ(r.clipped, 0);
        }
    }
}

// Reading number s comes from the window that starts at sample (s − 1) × hop; at 44.1 kHz with the
// default range the hop is 1024 samples.
constexpr std::size_t kHop = 1024;

TEST(PitchTrackerReadings, ANewNoteWaitsForTheMedianAndASecondSighting)
{
    PitchTracker tracker(config());
    // E from window 9 on, which holds it in its second half: the first analysis of E.
    const auto r = readingsOf(tracker, tones({{440, 0.5, 10 * kHop}, {329.63, 0.5, 8 * kHop}}, 44100));
    ASSERT_GE(r.size(), 14u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(r[i].midiNote, 69);
    // The median of the history answers A for the first two analyses of E…
    EXPECT_EQ(r[9].midiNote, 69);
    EXPECT_EQ(r[9].signalState, 3);
    EXPECT_EQ(r[10].midiNote, 69);
    EXPECT_EQ(r[10].signalState, 3);
    // …the third is E's first sighting, which keeps A's values…
    EXPECT_EQ(r[11].signalState, 1);
    EXPECT_EQ(r[11].midiNote, 69);
    EXPECT_EQ(r[11].octave, 4);
    EXPECT_EQ(r[11].frequencyHz, r[10].frequencyHz);
    EXPECT_EQ(r[11].referenceHz, r[10].referenceHz);
    EXPECT_EQ(r[11].cents, r[10].cents);
    EXPECT_EQ(r[11].clarity, r[10].clarity);
    // …and the fourth reports E, its cents set afresh rather than smoothed from A's.
    EXPECT_EQ(r[12].midiNote, 64);
    EXPECT_EQ(r[12].octave, 4);
    EXPECT_NEAR(r[12].referenceHz, 329.63, 0.01);
    EXPECT_NEAR(r[12].frequencyHz, 329.63, 0.05);
    EXPECT_NEAR(r[12].cents, 1200 * std::log2(r[12].frequencyHz / r[12].referenceHz), 1e-9);
    EXPECT_EQ(r[12].signalState, 3);
    EXPECT_EQ(r[13].midiNote, 64);
}

TEST(PitchTrackerReadings, ASingleOctaveJumpIsReplacedByTheMedian)
{
    // On its own, the window of 880 Hz reads A5.
    PitchTracker alone(config());
    const auto control = readingsOf(alone, tones({{880, 0.5, 2 * kHop}}, 44100));
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].midiNote, 81);

    // Amid A4 (window 8 holds nothing but 880 Hz), the median's 440 Hz stands in for it; without
    // the median the jump would show as a first sighting (state 1).
    PitchTracker tracker(config());
    const auto r = readingsOf(tracker, tones({{440, 0.5, 8 * kHop}, {880, 0.5, 2 * kHop}, {440, 0.5, 6 * kHop}}, 44100));
    ASSERT_GE(r.size(), 14u);
    for (const TnReading& reading : r) {
        SCOPED_TRACE(testing::Message() << "sequence " << reading.sequence);
        EXPECT_EQ(reading.midiNote, 69);
        EXPECT_EQ(reading.signalState, 3);
        EXPECT_NEAR(reading.frequencyHz, 440, 0.5);
    }
}

TEST(PitchTrackerReadings, SilenceHoldsTheNoteForSixAnalysesThenClearsIt)
{
    PitchTracker tracker(config());
    // Window 7 still holds the loud A; windows 8 and later only the quiet one (RMS 0.0014, below
    // the detector's 0.0025); E follows after ten quiet windows.
    const auto r = readingsOf(tracker,
                              tones({{440, 0.5, 8 * kHop}, {440, 0.002, 11 * kHop}, {329.63, 0.5, 4 * kHop}}, 44100));
    ASSERT_GE(r.size(), 21u);
    const TnReading held = r[7];
    ASSERT_EQ(held.midiNote, 69);
    for (std::size_t i = 8; i < 14; ++i) {
        SCOPED_TRACE(testing::Message() << "quiet analysis " << i - 7);
        EXPECT_EQ(r[i].signalState, 1);
        EXPECT_EQ(r[i].midiNote, 69);
        EXPECT_EQ(r[i].frequencyHz, held.frequencyHz);
        EXPECT_EQ(r[i].cents, held.cents);
        EXPECT_NEAR(r[i].levelDb, 20 * std::log10(0.002 / std::sqrt(2.0)), 0.15);
    }
    for (std::size_t i = 14; i < 18; ++i) {
        SCOPED_TRACE(testing::Message() << "quiet analysis " << i - 7);
        EXPECT_EQ(r[i].signalState, 0);
        EXPECT_EQ(r[i].midiNote, -1);
        EXPECT_EQ(r[i].octave, 0);
        EXPECT_EQ(r[i].frequencyHz, 0.0);
        EXPECT_EQ(r[i].referenceHz, 0.0);
        EXPECT_EQ(r[i].cents, 0.0);
        EXPECT_EQ(r[i].clarity, 0.0);
        EXPECT_EQ(r[i].strobePhase, 0.0);
        EXPECT_NEAR(r[i].levelDb, 20 * std::log10(0.002 / std::sqrt(2.0)), 0.15);
        EXPECT_GT(r[i].level, 0.0019);
    }
    // Three misses emptied the median's history, so A no longer outvotes the new note.
    const auto firstNote = std::find_if(r.begin() + 18, r.end(), [](const TnReading& x) { return x.midiNote >= 0; });
    ASSERT_NE(firstNote, r.end());
    EXPECT_EQ(firstNote->midiNote, 64);
    EXPECT_GE(firstNote->signalState, 2);
}

TEST(PitchTrackerReadings, LevelsClippingAndWildSamples)
{
    PitchTracker tracker(config());
    // A tone clipped at ±1.0.
    std::vector<float> clipped = tones({{440, 1.5, 6 * kHop}}, 44100);
    for (float& v : clipped)
        v = std::clamp(v, -1.0f, 1.0f);
    auto r = readingsOf(tracker, clipped);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().clipped, 1);
    EXPECT_EQ(r.back().level, 1.0);
    EXPECT_EQ(r.back().midiNote, 69);

    // Values that are not finite count as 0, and those beyond ±4 as ±4; every hop gets at least
    // two that are not NaN.
    std::vector<float> wild = tones({{440, 0.5, 12 * kHop}}, 44100);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f,
                         -std::numeric_limits<float>::infinity(), -1e30f};
    for (std::size_t i = 100, k = 0; i < wild.size(); i += 300, ++k)
        wild[i] = odd[k % 5];
    r = readingsOf(tracker, wild);
    ASSERT_FALSE(r.empty());
    for (const TnReading& x : r) {
        SCOPED_TRACE(testing::Message() << "sequence " << x.sequence);
        for (double v : {x.frequencyHz, x.referenceHz, x.cents, x.clarity, x.level, x.levelDb, x.strobePhase})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(x.level, 1.0);
        EXPECT_EQ(x.clipped, 1);
        EXPECT_LE(x.levelDb, 20 * std::log10(4.0));
    }

    // A clean tone afterwards is heard as before: nothing unclamped reached the filter's state.
    r = readingsOf(tracker, tones({{440, 0.5, 12 * kHop}}, 44100));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().midiNote, 69);
    EXPECT_EQ(r.back().signalState, 3);
    EXPECT_EQ(r.back().clipped, 0);
    EXPECT_NEAR(r.back().level, 0.5, 0.001);
}

TEST(PitchTrackerReadings, StrobeAdvancesByTheOffsetOverEachHop)
{
    PitchTracker tracker(config());
    const auto r = readingsOf(tracker, tones({{441, 0.5, 20 * kHop}}, 44100));
    ASSERT_GE(r.size(), 10u);
    const double hopSeconds = 1024.0 / 44100.0;
    // The first note starts the strobe at 0, then each analysis turns it by its offset in Hz.
    EXPECT_NEAR(r[0].strobePhase, (r[0].frequencyHz - r[0].referenceHz) * kTwoPi * hopSeconds, 1e-9);
    for (std::size_t i = 1; i < r.size(); ++i)
        EXPECT_NEAR(r[i].strobePhase - r[i - 1].strobePhase,
                    (r[i].frequencyHz - r[i].referenceHz) * kTwoPi * hopSeconds, 1e-9);
    EXPECT_NEAR(r.back().strobePhase, static_cast<double>(r.size()) * 1.0 * kTwoPi * hopSeconds, 0.01);
}

TEST(PitchTrackerReadings, CentsAreSmoothedByClarity)
{
    // A ±10 cent vibrato at 3 Hz around A4, in 64-sample steps.
    std::vector<Segment> vibrato;
    for (int i = 0; i < 1200; ++i)
        vibrato.push_back({440 * std::exp2(10 * std::sin(kTwoPi * 3 * i * 64 / 44100.0) / 1200), 0.5, 64});
    const std::vector<float> signal = tones(vibrato, 44100);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "smoothingMode " << mode);
        PitchTracker tracker(config(440, 55, 1200, -1, mode));
        const auto r = readingsOf(tracker, signal);
        ASSERT_GE(r.size(), 40u);
        EXPECT_NEAR(r[0].cents, 1200 * std::log2(r[0].frequencyHz / r[0].referenceHz), 1e-9)
            << "the first note takes its cents unsmoothed";
        double spread = 0.0;
        for (std::size_t i = 1; i < r.size(); ++i) {
            ASSERT_EQ(r[i].midiNote, 69);
            const double alpha = std::clamp(0.08 + 0.3 * r[i].clarity, 0.08, 0.42) / (mode == 1 ? 2 : 1);
            const double target = 1200 * std::log2(r[i].frequencyHz / r[i].referenceHz);
            EXPECT_NEAR(r[i].cents, r[i - 1].cents + alpha * (target - r[i - 1].cents), 1e-9);
            spread = std::max(spread, std::fabs(r[i].cents));
        }
        // Smoothing takes the edge off the ±10 cents.
        EXPECT_GT(spread, 1.0);
        EXPECT_LT(spread, 9.5);
    }
}

TEST(PitchTrackerConfigure, ARangeChangeResetsAReferenceChangeRestartsTheStrobe)
{
    struct Case {
        const char* what;
        TnConfig next;
        bool resets;
        bool strobeRestarts;
    };
    const Case cases[] = {
        {"inTuneCents", config(440, 55, 1200, -1, 0, 10), false, false},
        {"smoothingMode", config(440, 55, 1200, -1, 1), false, false},
        {"an unchanged record", config(), false, false},
        {"an out-of-range minHz, checked back to 55", config(440, 10), false, false},
        {"a4Hz", config(442), false, true},
        {"targetMidiNote", config(440, 55, 1200, 69), false, true},
        {"minHz", config(440, 60), true, false},
        {"maxHz", config(440, 55, 1000), true, false},
    };
    const std::vector<float> signal = tones({{441, 0.5, 12 * kHop}}, 44100);
    const double hopSeconds = 1024.0 / 44100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitchTracker tracker(config());
        tracker.feed(signal.data(), 8 * kHop);
        TnReading before{};
        ASSERT_TRUE(tracker.latestReading(before));
        ASSERT_EQ(before.sequence, 7);
        ASSERT_GT(before.strobePhase, 1.0);

        tracker.configure(c.next);
        TnReading now{};
        EXPECT_EQ(tracker.latestReading(now), !c.resets);
        tracker.feed(signal.data() + 8 * kHop, kHop);
        ASSERT_TRUE(tracker.latestReading(now) || c.resets);
        if (c.resets) {
            EXPECT_FALSE(tracker.latestReading(now)) << "no reading until a whole window";
            tracker.feed(signal.data() + 9 * kHop, kHop);
            ASSERT_TRUE(tracker.latestReading(now));
            EXPECT_EQ(now.sequence, 1);
            continue;
        }
        EXPECT_EQ(now.sequence, 8);
        const double step = (now.frequencyHz - now.referenceHz) * kTwoPi * hopSeconds;
        if (c.strobeRestarts)
            EXPECT_NEAR(now.strobePhase, step, 1e-9);
        else
            EXPECT_NEAR(now.strobePhase, before.strobePhase + step, 1e-9);
    }
}

TEST(PitchTracker, FeedsWithoutAllocating)
{
    PitchTracker tracker(config());
    tracker.setSampleRate(96000);
    const std::vector<float> signal = tones({{440, 0.5, 96000}, {0, 0, 20000}, {330, 0.5, 96000}}, 96000);
    tracker.feed(signal.data(), 20000);

    const long before = t_allocations;
    // Uneven chunks, larger and smaller than a feed step.
    for (std::size_t at = 20000, chunk = 777; at < signal.size(); at += chunk, chunk = chunk * 7 % 9000 + 1)
        tracker.feed(signal.data() + at, std::min(chunk, signal.size() - at));
    TnReading r{};
    EXPECT_TRUE(tracker.latestReading(r));
    tracker.configure(config(442, 55, 1200, -1, 1, 10));
    tracker.reset(); // the overrun reset: same rate and range
    tracker.feed(signal.data(), 8192);
    tracker.feed(nullptr, 100);
    tracker.feed(signal.data(), 0);
    EXPECT_EQ(t_allocations - before, 0);
    EXPECT_EQ(r.midiNote, 64);
}
