// The tuner engine on the private PulseAudio server of tools/audio-rig: capture from the null
// sink's monitor, a tone played into the sink, and the sink vanishing under a running capture.

#include "support/audio_rig.h"
#include "support/tuner_test_support.h"

#include "audio_io/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100; // the rig's null sink
const char* const kMonitor = "Monitor of Null Output";

// Waits for `done` with the real clock, checking every few milliseconds.
template <typename Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        never.wait_for(lock, 2ms);
    }
    return true;
}

// Plays a stereo 440 Hz sine into the sink after half a second of silence, and notes when the
// first tone sample went out.
struct TonePlayer {
    static constexpr std::size_t kLeadIn = kRate / 2;

    static void onData(void* user, float* out, const float*, std::uint32_t frames)
    {
        auto* p = static_cast<TonePlayer*>(user);
        for (std::uint32_t f = 0; f < frames; ++f) {
            const std::size_t frame = p->played + f;
            const float v = frame < kLeadIn ? 0.0f : p->tone[(frame - kLeadIn) % p->tone.size()];
            out[2 * f] = v;
            out[2 * f + 1] = v;
        }
        if (p->played < kLeadIn && p->played + frames > kLeadIn)
            p->toneStartedNs = Clock::now().time_since_epoch().count();
        p->played += frames;
    }

    audio_io::StreamConfig config()
    {
        audio_io::StreamConfig c;
        c.kind = audio_io::StreamKind::Playback;
        c.playbackChannels = 2;
        c.periodFrames = 1024;
        c.onData = &TonePlayer::onData;
        c.user = this;
        return c;
    }

    // One second holds whole cycles of 440 Hz, so it loops seamlessly.
    const std::vector<float> tone = native_test::sine(440, 0.5, kRate, kRate);
    std::size_t played = 0; // device thread only
    std::atomic<Clock::rep> toneStartedNs{0};
};

class TunerRigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        ASSERT_EQ(tn_engine_create(nullptr), 0);
    }

    void TearDown() override { tn_engine_destroy(); }

    // The listed id text of the monitor.
    static std::string monitorId()
    {
        const int count = tn_engine_refresh_devices();
        for (int i = 0; i < count; ++i) {
            TnDevice d{};
            if (tn_engine_get_device(i, &d) == 1 && std::string(d.name) == kMonitor)
                return d.idHex;
        }
        ADD_FAILURE() << "\"" << kMonitor << "\" is not listed among " << count << " capture devices";
        return {};
    }

    // Starts on the monitor and waits until its audio reaches the tracker.
    void startOnMonitor()
    {
        const std::string id = monitorId();
        ASSERT_EQ(id, "4d6f6e69746f72206f66204e756c6c204f7574707574");
        ASSERT_EQ(tn_engine_start(id.c_str()), 0);
        TnReading r{};
        ASSERT_TRUE(waitFor([&] { return tn_engine_get_reading(&r) == 1; }, 20s)) << "the monitor delivers nothing";
    }

    static inline std::string s_rigError;
};

TEST_F(TunerRigTest, StartsOnTheListedMonitor)
{
    startOnMonitor();
    const TnStatus s = native_test::tunerStatus();
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.sampleRate, kRate);
    EXPECT_EQ(s.deviceValue, 2);
    EXPECT_EQ(s.usedDefaultDevice, 0);
}

TEST_F(TunerRigTest, ToneIntoTheSinkReadsAsA4WithinASecond)
{
    startOnMonitor();
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context), audio_io::Result::Success);
    TonePlayer player;
    std::unique_ptr<audio_io::Stream> playback;
    ASSERT_EQ(context->open(player.config(), playback), audio_io::Result::Success);
    ASSERT_EQ(playback->start(), audio_io::Result::Success);

    ASSERT_TRUE(waitFor([&] { return player.toneStartedNs != 0; }, 20s)) << "the tone never started";
    const Clock::time_point toneStarted{Clock::duration(player.toneStartedNs.load())};
    TnReading r{};
    const bool heard = waitFor([&] { return tn_engine_get_reading(&r) == 1 && r.midiNote == 69; }, 5s);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - toneStarted);
    ASSERT_TRUE(heard) << "no A within 5 s; last reading: note " << r.midiNote << ", " << r.frequencyHz << " Hz";
    EXPECT_LE(after.count(), 1000);
    EXPECT_EQ(r.octave, 4);
    std::cout << "heard note " << r.midiNote << " octave " << r.octave << " at " << r.frequencyHz << " Hz, "
              << after.count() << " ms after the tone went out\n";

    // The first A may come from a window that began in the silence; a few windows on, it is steady.
    const std::int64_t first = r.sequence;
    ASSERT_TRUE(waitFor([&] { return tn_engine_get_reading(&r) == 1 && r.sequence >= first + 8; }, 5s));
    playback.reset();
    EXPECT_EQ(r.midiNote, 69);
    EXPECT_NEAR(r.frequencyHz, 440, 1);
    EXPECT_EQ(r.signalState, 3);
    std::cout << "steady: " << r.frequencyHz << " Hz, " << r.cents << " cents\n";
}

TEST_F(TunerRigTest, RemovingTheOnlySinkEndsInErrorAfterARestart)
{
    // Puts the rig back as tools/audio-rig made it, whatever happens below.
    struct RestoreSink {
        ~RestoreSink()
        {
            std::string sinks;
            audio_io_test::pactl("list short sinks", &sinks);
            if (sinks.find("\tnull\t") == std::string::npos)
                audio_io_test::pactl("load-module module-null-sink sink_name=null rate=44100");
            audio_io_test::pactl("set-default-sink null");
            audio_io_test::pactl("set-default-source null.monitor");
        }
    } restore;
    startOnMonitor();
    const std::int64_t before = native_test::tunerStatus().changeSeq;

    std::string output;
    const auto unloaded = Clock::now();
    ASSERT_EQ(audio_io_test::pactl("unload-module module-null-sink", &output), 0) << output;
    bool sawRestarting = false;
    TnStatus s{};
    const bool failed = waitFor(
        [&] {
            s = native_test::tunerStatus();
            sawRestarting |= s.lifecycle == 2;
            return s.lifecycle == 3;
        },
        10s);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unloaded);
    ASSERT_TRUE(failed) << "lifecycle " << s.lifecycle << " 10 s after the sink went";
    EXPECT_LE(after.count(), 1000);
    EXPECT_GE(s.changeSeq, before + 2) << "through restarting (2) into error (3)";
    EXPECT_EQ(s.code, -11) << "no capture device is left";
    std::cout << "error " << after.count() << " ms after the sink went; changeSeq +" << s.changeSeq - before
              << (sawRestarting ? ", restarting seen" : "") << '\n';
}

} // namespace
