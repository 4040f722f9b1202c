// The metronome engine on the private PulseAudio server of tools/audio-rig: clicks played into the
// null sink while its monitor is recorded; every recorded onset must lie on its ideal frame.
//
// The monitor's capture is not sample-locked to the playback stream, so the ideal frames count from
// the first recorded click. That click is held to the same standard as the others: it must sound
// whole (a cut attack moves its onset off the grid and lowers its fit) and be the bar's accent.

#include "support/audio_rig.h"
#include "support/click_test_support.h"
#include "support/onset_fit.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"

#include "audio_io/context.h"
#include "click_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100; // the rig's null sink
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
const char* const kMonitor = "Monitor of Null Output";

// The binding's fixed gains; the render step scales every click by 0.85 on top.
constexpr double kMasterGain = 0.9;
constexpr double kAccentGain = 0.9;
constexpr double kBeatGain = 0.8;
constexpr double kSoftGain = 0.55;
constexpr double kMixScale = 0.85;
constexpr double kAccentLevel = kAccentGain * kMasterGain * kMixScale;
constexpr double kBeatLevel = kBeatGain * kMasterGain * kMixScale;

template <typename Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    const auto deadline = SteadyClock::now() + limit;
    while (!done()) {
        if (SteadyClock::now() >= deadline)
            return false;
        never.wait_for(lock, 2ms);
    }
    return true;
}

// Records the monitor (mono) into a buffer made before the device starts.
struct Recorder {
    explicit Recorder(std::size_t capacity) : samples(capacity, 0.0f) {}

    static void onData(void* user, float*, const float* in, std::uint32_t frames)
    {
        auto* r = static_cast<Recorder*>(user);
        const std::size_t at = r->recorded.load(std::memory_order_relaxed);
        const std::size_t n = std::min<std::size_t>(frames, r->samples.size() - at);
        std::copy(in, in + n, r->samples.begin() + static_cast<std::ptrdiff_t>(at));
        r->recorded.store(at + n, std::memory_order_release);
        r->clock.delivered(frames);
    }

    std::vector<float> samples;
    std::atomic<std::size_t> recorded{0};
    rigtest::CaptureClock clock{kRate};
};

class MetronomeRigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        ASSERT_EQ(mn_create(), 0);
    }

    void TearDown() override { mn_destroy(); }

    static inline std::string s_rigError;
};

TEST_F(MetronomeRigTest, ListsTheNullSinkAsDefault)
{
    const int count = mn_refresh_devices();
    ASSERT_GT(count, 0);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        MnDevice d{};
        ASSERT_EQ(mn_get_device(i, &d), 1);
        if (std::string(d.name) == "Null Output") {
            found = true;
            EXPECT_EQ(d.isDefault, 1);
        }
    }
    EXPECT_TRUE(found);
}

// What one 20-second run of the metronome left in the monitor's recording.
struct ClickRun {
    std::vector<float> recording;
    std::size_t startAt = 0;
    std::size_t stopAt = 0;
    std::size_t endAt = 0;
    std::vector<rigtest::ClickOnset> onsets;
    rigtest::Disturbance disturbance; // what the rig went through while the clicks played
    // The onsets on their grid, in stretches where the rig moved them.
    rigtest::ClickGrid grid{{}, kBeat, 1, 0};

    std::int64_t ideal(std::size_t k) const { return onsets[k].frame - grid.offset(k); }
    std::int64_t worstOffset() const { return grid.worstOffset(); }

    bool tailSilent() const
    {
        for (std::size_t i = endAt - kRate / 2; i < endAt; ++i)
            if (recording[i] != 0.0f)
                return false;
        return true;
    }

    // 20 s at 120 BPM less the device's start-up: 39 or 40 clicks, less the beats the rig's silences
    // took, each on its frame.
    std::size_t fewest() const { return 39 - std::min<std::size_t>(grid.beatsLost(), 39); }
    bool onGrid() const
    {
        return onsets.size() >= fewest() && onsets.size() <= 40 && worstOffset() <= 1 && tailSilent();
    }
    // Every click whole and accented on its bar start: silence the sink played into a click cuts it.
    bool clicksWhole() const
    {
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            const double level = onsets[k].accented ? kAccentLevel : kBeatLevel;
            if (onsets[k].accented != (k % 4 == 0) || std::abs(onsets[k].gain - level) > 0.02 * level)
                return false;
        }
        return true;
    }
};

// Plays 20 s of clicks into the sink while its monitor is recorded, and finds the onsets: the
// first loud frame after at least 10 ms of silence, refined against the clicks.
void recordClicks(ClickRun& run)
{
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context), audio_io::Result::Success);
    std::vector<audio_io::Device> inputs;
    ASSERT_EQ(context->devices(audio_io::Direction::Capture, inputs), audio_io::Result::Success);
    const auto monitor = std::find_if(inputs.begin(), inputs.end(), [](const auto& d) { return d.name == kMonitor; });
    ASSERT_NE(monitor, inputs.end());

    // The capture runs and delivers before the metronome starts, so the first click is recorded.
    Recorder recorder(static_cast<std::size_t>(kRate) * 26);
    audio_io::StreamConfig capture;
    capture.kind = audio_io::StreamKind::Capture;
    capture.captureId = monitor->id;
    capture.captureChannels = 1;
    capture.periodFrames = 441;
    capture.onData = &Recorder::onData;
    capture.user = &recorder;
    std::unique_ptr<audio_io::Stream> stream;
    ASSERT_EQ(context->open(capture, stream), audio_io::Result::Success);
    ASSERT_EQ(stream->start(), audio_io::Result::Success);
    ASSERT_TRUE(waitFor([&] { return recorder.recorded.load() > kRate / 4; }, 20s)) << "the monitor delivers nothing";

    MnConfig config = clicktest::baseConfig();
    config.masterGain = kMasterGain;
    config.accentGain = kAccentGain;
    config.beatGain = kBeatGain;
    config.softGain = kSoftGain;
    run.startAt = recorder.recorded.load();
    const rigtest::RigWatch watch(&recorder.clock);
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    run.stopAt = run.startAt + static_cast<std::size_t>(kRate) * 20;
    ASSERT_TRUE(waitFor([&] { return recorder.recorded.load() >= run.stopAt; }, 40s));
    run.disturbance = watch.seen();
    ASSERT_EQ(mn_stop(), 0);
    run.endAt = recorder.recorded.load() + kRate;
    ASSERT_TRUE(waitFor([&] { return recorder.recorded.load() >= run.endAt; }, 20s));
    stream.reset();
    run.recording = std::move(recorder.samples);
    const std::vector<float>& rec = run.recording;
    for (std::size_t i = 0; i < run.startAt; ++i)
        ASSERT_EQ(rec[i], 0.0f) << "the monitor is not silent before the start, frame " << i;

    const std::vector<float> normal = pitchwell::synthesiseClick(0, false, kRate);
    const std::vector<float> accent = pitchwell::synthesiseClick(0, true, kRate);
    run.onsets = rigtest::findClickOnsets(rec, run.startAt, run.stopAt, normal, accent, kRate);
    ASSERT_FALSE(run.onsets.empty()) << "no click was recorded";
    std::vector<std::int64_t> frames;
    for (const rigtest::ClickOnset& o : run.onsets)
        frames.push_back(o.frame);
    run.grid = rigtest::ClickGrid(std::move(frames), kBeat, 1, run.disturbance.moves());
}

// A machine busy enough to starve the sound server for a moment makes the sink play silence
// where the stream's next period should have been: every later click moves by the same step.
// The rig says when that happened; the clicks are then held to their grid in each stretch it left
// whole, and a run that still fails is made again. A misplacing engine fails every run alike.
TEST_F(MetronomeRigTest, RecordedClicksLieOnTheirIdealFramesWithAccentedBarStarts)
{
    ClickRun run;
    rigtest::RigAttempts attempts(5);
    do {
        run = ClickRun{};
        recordClicks(run);
        if (HasFatalFailure())
            return;
        std::cout << run.onsets.size() << " clicks, " << run.grid.describeStretches() << ", largest offset "
                  << run.worstOffset() << " frames\n";
    } while (attempts.again(run.onGrid() && run.clicksWhole(), run.disturbance, "the metronome's clicks"));
    RIG_SKIP_IF_STARVED(attempts);

    ASSERT_GE(run.onsets.size(), run.fewest());
    EXPECT_LE(run.onsets.size(), 40u);
    for (std::size_t k = 0; k < run.onsets.size(); ++k) {
        const rigtest::ClickOnset& o = run.onsets[k];
        const std::int64_t ideal = run.ideal(k);
        const double level = o.accented ? kAccentLevel : kBeatLevel;
        EXPECT_LE(std::llabs(o.frame - ideal), 1) << "click " << k << " at " << o.frame << ", ideal " << ideal;
        EXPECT_EQ(o.accented, k % 4 == 0) << "click " << k;
        EXPECT_NEAR(o.gain, level, 0.02 * level) << "click " << k << " is not the whole click";
        std::cout << "click " << k << (o.accented ? " (accent)" : "") << ": recorded " << o.frame - run.onsets[0].frame
                  << ", ideal " << ideal - run.onsets[0].frame << ", off " << o.frame - ideal << ", gain " << o.gain
                  << '\n';
    }
    std::cout << run.onsets.size() << " clicks over 20 s; first click "
              << run.onsets[0].frame - static_cast<std::int64_t>(run.startAt)
              << " frames after the start; largest offset from the ideal frame: " << run.worstOffset() << '\n';

    // After the stop only faded tails remain; the last half second is silent.
    EXPECT_TRUE(run.tailSilent()) << "sound in the last half second after the stop";
}

} // namespace
