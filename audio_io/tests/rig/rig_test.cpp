// Plays through the private PulseAudio server of tools/audio-rig: into its null sink, and back out
// of the sink's monitor, with the server's real timing.

#include "audio_io/context.h"

#include "support/audio_rig.h"
#include "support/rig_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using namespace audio_io;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100; // the rig's null sink
constexpr float kQuantum = 1.0f / 32768.0f; // the sink stores 16-bit samples

// Device threads report progress here; the test thread waits for a condition on it.
struct Flow {
    std::mutex mutex;
    std::condition_variable cv;

    void poke() { cv.notify_all(); }

    // The null sink may hold its first period for up to 2 s after being idle, hence the margins.
    template <typename Pred>
    bool waitFor(Pred done, std::chrono::seconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            cv.wait_for(lock, 20ms);
        }
        return true;
    }
};

struct Notes {
    std::atomic<int> stopped{0};
    std::atomic<std::int64_t> callsAtStop{-1};
};

// Records what a capture stream delivers into memory allocated up front.
struct Tape {
    Tape(Flow& flow, int channels, double seconds)
        : flow(flow)
        , channels(channels)
        , data(static_cast<std::size_t>(seconds * kRate) * channels)
    {
    }

    static void onData(void* user, float*, const float* in, std::uint32_t n)
    {
        auto* t = static_cast<Tape*>(user);
        const std::size_t at = t->frames.load(std::memory_order_relaxed);
        const std::size_t room = t->data.size() / t->channels - at;
        const std::size_t take = std::min<std::size_t>(n, room);
        std::copy_n(in, take * t->channels, t->data.begin() + static_cast<std::ptrdiff_t>(at * t->channels));
        t->frames.store(at + take, std::memory_order_release);
        t->clock.delivered(n);
        ++t->calls;
        t->flow.poke();
    }

    static void onNote(void* user, Notification kind)
    {
        auto* t = static_cast<Tape*>(user);
        if (kind == Notification::Stopped) {
            t->notes.callsAtStop = t->calls.load();
            ++t->notes.stopped;
        }
        t->flow.poke();
    }

    StreamConfig config(int captureChannels)
    {
        StreamConfig c;
        c.kind = StreamKind::Capture;
        c.captureChannels = captureChannels;
        c.periodFrames = 1024;
        c.onData = &Tape::onData;
        c.onNotification = &Tape::onNote;
        c.user = this;
        return c;
    }

    std::size_t recorded() const { return frames.load(std::memory_order_acquire); }

    Flow& flow;
    const int channels;
    std::vector<float> data;
    std::atomic<std::size_t> frames{0};
    std::atomic<std::int64_t> calls{0};
    Notes notes;
    rigtest::CaptureClock clock{kRate};
};

// Plays a stereo signal once after half a second of silence, then silence. The lead-in keeps the
// signal clear of the stream's start, whose first frames the server drops when it ends the start
// underrun with a rewind of the sink.
struct Player {
    static constexpr std::size_t kLeadIn = kRate / 2;

    Player(Flow& flow, std::vector<float> signal)
        : flow(flow)
        , signal(std::move(signal))
    {
    }

    static void onData(void* user, float* out, const float*, std::uint32_t n)
    {
        auto* p = static_cast<Player*>(user);
        const std::size_t at = p->played.load(std::memory_order_relaxed);
        for (std::size_t f = 0; f < n; ++f) {
            const std::size_t frame = at + f;
            const std::size_t i = 2 * (frame - kLeadIn);
            const bool inSignal = frame >= kLeadIn && i < p->signal.size();
            out[2 * f] = inSignal ? p->signal[i] : 0.0f;
            out[2 * f + 1] = inSignal ? p->signal[i + 1] : 0.0f;
        }
        p->played.store(at + n, std::memory_order_release);
        ++p->calls;
        p->flow.poke();
    }

    static void onNote(void* user, Notification kind)
    {
        auto* p = static_cast<Player*>(user);
        if (kind == Notification::Stopped) {
            p->notes.callsAtStop = p->calls.load();
            ++p->notes.stopped;
        }
        p->flow.poke();
    }

    StreamConfig config()
    {
        StreamConfig c;
        c.kind = StreamKind::Playback;
        c.playbackChannels = 2;
        c.periodFrames = 1024;
        c.bufferPeriods = 8; // room for a busy machine: a gap in the playback would fail the match
        c.onData = &Player::onData;
        c.onNotification = &Player::onNote;
        c.user = this;
        return c;
    }

    Flow& flow;
    std::vector<float> signal;
    std::atomic<std::size_t> played{0};
    std::atomic<std::int64_t> calls{0};
    Notes notes;
};

// One second of seeded noise in [-0.5, 0.5]; `antiphase` makes the right channel minus the left.
std::vector<float> noise(std::uint32_t seed, bool antiphase)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> out(2 * kRate);
    for (std::size_t f = 0; f < kRate; ++f) {
        out[2 * f] = dist(rng);
        out[2 * f + 1] = antiphase ? -out[2 * f] : dist(rng);
    }
    return out;
}

// The tape frame where `signal` starts: the first 256 frames match within `tolerance`.
std::optional<std::size_t> findSignal(const Tape& tape, const std::vector<float>& signal, float tolerance)
{
    const std::size_t frames = tape.recorded();
    const std::size_t signalFrames = signal.size() / 2;
    if (frames < signalFrames)
        return std::nullopt;
    for (std::size_t start = 0; start + signalFrames <= frames; ++start) {
        bool match = true;
        for (std::size_t i = 0; i < 2 * 256 && match; ++i)
            match = std::fabs(tape.data[2 * start + i] - signal[i]) <= tolerance;
        if (match)
            return start;
    }
    return std::nullopt;
}

double processCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

class RigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        const Backend pulse[] = {Backend::PulseAudio};
        ASSERT_EQ(Context::create(m_context, pulse), Result::Success);
    }

    std::unique_ptr<Stream> open(const StreamConfig& config)
    {
        std::unique_ptr<Stream> stream;
        EXPECT_EQ(m_context->open(config, stream), Result::Success);
        return stream;
    }

    // Starts capturing and waits until the monitor really delivers.
    std::unique_ptr<Stream> startTape(Tape& tape, int channels)
    {
        auto stream = open(tape.config(channels));
        if (!stream)
            return nullptr;
        EXPECT_EQ(stream->start(), Result::Success);
        EXPECT_TRUE(tape.flow.waitFor([&] { return tape.recorded() >= kRate / 10; })) << "the monitor delivers nothing";
        return stream;
    }

    static inline std::string s_rigError;
    std::unique_ptr<Context> m_context;
    Flow m_flow;
};

} // namespace

TEST_F(RigTest, DefaultDevicesAreTheNullSinkAndItsMonitor)
{
    std::unique_ptr<Context> byDefault;
    ASSERT_EQ(Context::create(byDefault), Result::Success);
    EXPECT_EQ(static_cast<int>(byDefault->backend()), 7) << "the default order takes the rig's PulseAudio";

    std::vector<Device> playback;
    std::vector<Device> capture;
    ASSERT_EQ(m_context->devices(Direction::Playback, playback), Result::Success);
    ASSERT_EQ(m_context->devices(Direction::Capture, capture), Result::Success);
    ASSERT_EQ(playback.size(), 1u);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(playback[0], (Device{deviceIdForName("Null Output"), "Null Output", true, 2, kRate}));
    EXPECT_EQ(capture[0], (Device{deviceIdForName("Monitor of Null Output"), "Monitor of Null Output", true, 2, kRate}));
    EXPECT_EQ(idToText(playback[0].id), "4e756c6c204f7574707574");
    EXPECT_EQ(idToText(capture[0].id), "4d6f6e69746f72206f66204e756c6c204f7574707574");
    std::cout << "playback default: \"" << playback[0].name << "\" id " << idToText(playback[0].id) << '\n'
              << "capture default: \"" << capture[0].name << "\" id " << idToText(capture[0].id) << '\n';
}

TEST_F(RigTest, OpenChecksTheFreshListAndTheFormat)
{
    struct Case {
        const char* what;
        StreamKind kind;
        std::optional<DeviceId> captureId;
        std::optional<DeviceId> playbackId;
        int captureChannels;
        int rate;
        Result expected;
    };
    const Case cases[] = {
        {"an id that is not listed", StreamKind::Capture, deviceIdForName("Unplugged Mic"), {}, 1, 0, Result::NoDevice},
        {"the monitor asked to play", StreamKind::Playback, {}, deviceIdForName("Monitor of Null Output"), 1, 0,
         Result::DeviceTypeNotSupported},
        {"more channels than the monitor has", StreamKind::Capture, {}, {}, 3, 0, Result::FormatNotSupported},
        {"a rate the server does not take", StreamKind::Capture, {}, {}, 1, 12345, Result::FormatNotSupported},
        {"the listed sink by id", StreamKind::Playback, {}, deviceIdForName("Null Output"), 1, 48000, Result::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tape tape(m_flow, 1, 0);
        StreamConfig config = tape.config(c.captureChannels);
        config.kind = c.kind;
        config.captureId = c.captureId;
        config.playbackId = c.playbackId;
        config.sampleRate = c.rate;
        std::unique_ptr<Stream> stream;
        EXPECT_EQ(m_context->open(config, stream), c.expected);
        EXPECT_EQ(stream != nullptr, c.expected == Result::Success);
    }
}

// A starved server plays silence for what its client could not hand over in time, which no stream
// of ours can prevent: a run the rig watch saw disturbed is made again, and the test is skipped only
// when every run was.
TEST_F(RigTest, NoisePlayedIntoTheSinkComesBackSampleExact)
{
    const std::vector<float> signal = noise(20240601, false);
    for (rigtest::RigAttempts attempts(3);; ) {
        Tape tape(m_flow, 2, 20);
        auto capture = startTape(tape, 2);
        ASSERT_TRUE(capture);
        const rigtest::RigWatch watch(&tape.clock);
        Player player(m_flow, signal);
        auto playback = open(player.config());
        ASSERT_TRUE(playback);
        EXPECT_EQ(playback->sampleRate(), kRate);
        const std::size_t before = tape.recorded();
        ASSERT_EQ(playback->start(), Result::Success);
        ASSERT_TRUE(m_flow.waitFor([&] { return tape.recorded() >= before + 3 * kRate; }));
        playback.reset();
        capture.reset();
        const rigtest::Disturbance disturbance = watch.seen();

        const std::optional<std::size_t> at = findSignal(tape, signal, 2 * kQuantum);
        std::size_t off = 0;
        float worst = 0;
        for (std::size_t i = 0; at && i < signal.size(); ++i) {
            const float d = std::fabs(tape.data[2 * *at + i] - signal[i]);
            worst = std::max(worst, d);
            off += d > 2 * kQuantum;
        }
        if (attempts.again(at && off == 0, disturbance, "the noise through the sink"))
            continue;
        RIG_SKIP_IF_STARVED(attempts);
        ASSERT_TRUE(at) << "the noise is not in the monitor's capture";
        EXPECT_EQ(off, 0u) << "samples off by more than 2/32768; worst " << worst * 32768 << "/32768";
        std::cout << "signal match: " << signal.size() << " samples found at capture frame " << *at
                  << ", worst difference " << worst * 32768 << "/32768\n";
        EXPECT_EQ(tape.notes.stopped + player.notes.stopped, 0);
        return;
    }
}

TEST_F(RigTest, AntiphaseStereoRecordedMonoIsSilence)
{
    const std::vector<float> signal = noise(77, true);
    for (rigtest::RigAttempts attempts(3);; ) {
        Tape stereo(m_flow, 2, 20);
        Tape mono(m_flow, 1, 20);
        auto stereoCapture = startTape(stereo, 2);
        auto monoCapture = startTape(mono, 1);
        ASSERT_TRUE(stereoCapture && monoCapture);
        EXPECT_EQ(monoCapture->deviceChannels(), 2);
        const rigtest::RigWatch watch(&stereo.clock);
        Player player(m_flow, signal);
        auto playback = open(player.config());
        ASSERT_TRUE(playback);
        const std::size_t monoBefore = mono.recorded();
        const std::size_t stereoBefore = stereo.recorded();
        ASSERT_EQ(playback->start(), Result::Success);
        ASSERT_TRUE(m_flow.waitFor([&] {
            return mono.recorded() >= monoBefore + 3 * kRate && stereo.recorded() >= stereoBefore + 3 * kRate;
        }));
        playback.reset();
        monoCapture.reset();
        stereoCapture.reset();
        const rigtest::Disturbance disturbance = watch.seen();

        // The stereo capture proves the signal reached the monitor while the mono one ran.
        const bool found = findSignal(stereo, signal, 2 * kQuantum).has_value();
        float loudest = 0;
        for (std::size_t i = monoBefore; i < mono.recorded(); ++i)
            loudest = std::max(loudest, std::fabs(mono.data[i]));
        if (attempts.again(found && loudest <= kQuantum, disturbance, "the antiphase noise"))
            continue;
        RIG_SKIP_IF_STARVED(attempts);
        ASSERT_TRUE(found) << "the antiphase noise is not in the monitor";
        EXPECT_LE(loudest, kQuantum) << "the mono downmix of L = a, R = -a is not silent";
        return;
    }
}

// The device thread runs before the normal threads beside it where the process may schedule in
// real time (root here, or a raised RLIMIT_RTPRIO), and at normal priority where it may not.
TEST_F(RigTest, TheDeviceThreadRunsInRealTimeWhereThatIsAllowed)
{
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }).join();

    struct Seen {
        std::atomic<int> policy{-1};
        Flow* flow = nullptr;
    } seen;
    seen.flow = &m_flow;
    StreamConfig config;
    config.kind = StreamKind::Capture;
    config.captureChannels = 2;
    config.periodFrames = 1024;
    config.user = &seen;
    config.onData = [](void* user, float*, const float*, std::uint32_t) {
        auto* s = static_cast<Seen*>(user);
        s->policy.store(sched_getscheduler(0), std::memory_order_release);
        s->flow->poke();
    };
    auto stream = open(config);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->start(), Result::Success);
    ASSERT_TRUE(m_flow.waitFor([&] { return seen.policy.load(std::memory_order_acquire) != -1; }))
        << "the monitor delivers nothing";
    stream.reset();
    EXPECT_EQ(seen.policy.load(), allowed ? SCHED_RR : SCHED_OTHER);
}

// PulseAudio promises no particular round trip, neither across opens nor across an underrun: a
// duplex stream is two server streams, and a playback buffer that runs dry shifts the output
// against the input. What holds, and what the studio's per-take lag measurement relies on: in one
// open stream the round trip does not move while the callbacks keep up, and every round trip lies
// within the latency the stream reports plus one capture period. A callback later than two periods
// after the one before counts as a stall that may have caused an underrun; comparisons across a
// stall are left out (and said); an idle machine checks all of them.
TEST_F(RigTest, DuplexRoundTripIsSteady)
{
    constexpr int kClicks = 4;
    constexpr std::uint32_t kPeriod = 512;
    struct RoundTrip {
        Flow& flow;
        std::int64_t clickAt[kClicks] = {};
        std::int64_t frame = 0; // device thread only
        std::int64_t lastHeard = -kRate;
        std::chrono::steady_clock::time_point lastCall{};
        std::chrono::nanoseconds stallGap{};
        int stalls = 0;     // device thread only
        int emitted = 0;    // device thread only
        std::atomic<std::int64_t> frames{0};
        std::array<std::atomic<std::int64_t>, kClicks + 1> heard{};
        std::array<std::atomic<int>, kClicks> stallsAtClick{};
        std::array<std::atomic<int>, kClicks + 1> stallsAtHeard{};
        std::atomic<int> heardCount{0};
        rigtest::CaptureClock clock{kRate};

        static void onData(void* user, float* out, const float* in, std::uint32_t n)
        {
            auto* r = static_cast<RoundTrip*>(user);
            r->clock.delivered(n);
            const auto now = std::chrono::steady_clock::now();
            if (r->lastCall != std::chrono::steady_clock::time_point{} && now - r->lastCall > r->stallGap)
                ++r->stalls;
            r->lastCall = now;
            for (std::uint32_t f = 0; f < n; ++f) {
                const std::int64_t t = r->frame + f;
                float click = 0.0f;
                if (r->emitted < kClicks && t == r->clickAt[r->emitted]) {
                    click = 0.8f;
                    r->stallsAtClick[r->emitted] = r->stalls;
                    ++r->emitted;
                }
                out[2 * f] = click;
                out[2 * f + 1] = click;
                const int count = r->heardCount;
                if (std::fabs(in[f]) > 0.4f && t - r->lastHeard > kRate / 2 && count <= kClicks) {
                    r->heard[count] = t;
                    r->stallsAtHeard[count] = r->stalls;
                    r->heardCount = count + 1;
                    r->lastHeard = t;
                }
            }
            r->frame += n;
            r->frames = r->frame;
            r->flow.poke();
        }
    };

    // One measurement: two openings. Answers the faults it saw; empty when the stream held.
    // `starved` tells that clicks were lost while the rig was disturbed, which says nothing of the stream.
    auto measure = [&](int& compared, bool& starved) -> std::vector<std::string> {
        std::vector<std::string> faults;
        for (int opening = 1; opening <= 2; ++opening) {
            RoundTrip trip{m_flow};
            for (int k = 0; k < kClicks; ++k)
                trip.clickAt[k] = 2 * kRate + k * (kRate * 6 / 10);
            trip.stallGap = std::chrono::nanoseconds(2'000'000'000LL * kPeriod / kRate);

            StreamConfig config;
            config.kind = StreamKind::Duplex;
            config.captureChannels = 1;
            config.playbackChannels = 2;
            config.periodFrames = kPeriod;
            config.onData = &RoundTrip::onData;
            config.user = &trip;
            auto stream = open(config);
            const rigtest::RigWatch watch(&trip.clock);
            if (!stream || stream->start() != Result::Success) {
                ADD_FAILURE() << "the duplex stream did not open and start";
                return faults;
            }
            const double reportedMs = stream->outputLatencyMs();
            const std::int64_t lastClick = trip.clickAt[kClicks - 1];
            EXPECT_TRUE(m_flow.waitFor(
                [&] { return trip.heardCount >= kClicks || trip.frames >= lastClick + 2 * kRate; }, 30s));
            // A spurious extra hit would show as a fifth one.
            EXPECT_TRUE(m_flow.waitFor([&] { return trip.frames >= lastClick + kRate; }, 10s));
            stream.reset();
            const rigtest::Disturbance disturbance = watch.seen();
            if (trip.heardCount.load() < kClicks && disturbance.any()) {
                starved = true;
                faults.push_back("opening " + std::to_string(opening) + ": " + std::to_string(trip.heardCount.load())
                    + " of " + std::to_string(kClicks) + " clicks came back while the rig was disturbed: "
                    + disturbance.describe());
                return faults;
            }
            EXPECT_EQ(trip.heardCount.load(), kClicks) << "expected every click back, and nothing else";
            if (trip.heardCount.load() != kClicks)
                return faults;
            const auto window = static_cast<std::int64_t>(std::llround(reportedMs * kRate / 1000.0)) + kPeriod;
            std::int64_t lag[kClicks];
            for (int k = 0; k < kClicks; ++k) {
                lag[k] = trip.heard[k] - trip.clickAt[k];
                EXPECT_GT(lag[k], 0) << "click " << k + 1 << " came back before it was played";
                // Before any stall the stream is exactly as it was opened, so the report must hold.
                if (trip.stallsAtHeard[k] == 0 && lag[k] > window) {
                    faults.push_back("opening " + std::to_string(opening) + ": click " + std::to_string(k + 1)
                        + " came back " + std::to_string(lag[k]) + " frames late, outside the reported latency of "
                        + std::to_string(reportedMs) + " ms and one period");
                }
            }
            for (int k = 1; k < kClicks; ++k) {
                if (trip.stallsAtClick[k - 1] != trip.stallsAtHeard[k]) {
                    std::cout << "opening " << opening << ": clicks " << k << " and " << k + 1
                              << " not compared: the callbacks stalled\n";
                    continue;
                }
                ++compared;
                if (std::abs(lag[k] - lag[k - 1]) > 1) {
                    faults.push_back("opening " + std::to_string(opening) + ": round trips of "
                        + std::to_string(lag[k - 1]) + " and " + std::to_string(lag[k]) + " frames in one open stream");
                }
            }
            std::cout << "opening " << opening << ": round trips:";
            for (std::int64_t l : lag)
                std::cout << ' ' << l;
            std::cout << " frames; reported output latency " << reportedMs << " ms\n";
        }
        return faults;
    };

    // The server's own thread can be starved on a loaded machine without any client callback
    // running late, which moves the round trip unseen. A fault in the stream itself repeats in
    // every measurement; a starved server does not, so a measurement that held settles it.
    constexpr int kMeasurements = 3;
    std::vector<std::string> allFaults;
    bool everyOneStarved = true;
    for (int m = 1; m <= kMeasurements; ++m) {
        int compared = 0;
        bool starved = false;
        const std::vector<std::string> faults = measure(compared, starved);
        everyOneStarved = everyOneStarved && starved;
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            return;
        std::cout << "measurement " << m << ": " << compared << " of " << 2 * (kClicks - 1)
                  << " pairs compared, " << faults.size() << " off\n";
        if (faults.empty())
            return;
        allFaults.insert(allFaults.end(), faults.begin(), faults.end());
    }
    std::string report;
    for (const std::string& fault : allFaults)
        report += "\n  " + fault;
    if (everyOneStarved)
        GTEST_SKIP() << "the rig was disturbed in every measurement:" << report;
    ADD_FAILURE() << "the round trip moved in every one of " << kMeasurements << " measurements:" << report;
}

TEST_F(RigTest, UnloadingTheSinkStopsEachStreamOnce)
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
    };
    Tape tape(m_flow, 2, 20);
    Player player(m_flow, noise(5, false));
    {
        RestoreSink restore;
        auto capture = startTape(tape, 2);
        auto playback = open(player.config());
        ASSERT_TRUE(capture && playback);
        ASSERT_EQ(playback->start(), Result::Success);
        ASSERT_TRUE(m_flow.waitFor([&] { return player.played >= 4096; }));

        std::string output;
        ASSERT_EQ(audio_io_test::pactl("unload-module module-null-sink", &output), 0) << output;
        ASSERT_TRUE(m_flow.waitFor([&] { return tape.notes.stopped > 0 && player.notes.stopped > 0; }))
            << "capture stopped " << tape.notes.stopped << " times, playback " << player.notes.stopped;
        const std::int64_t captureCalls = tape.calls;
        const std::int64_t playbackCalls = player.calls;
        // Failed streams rest until closed: device threads that kept retrying would burn a core.
        const double cpuBefore = processCpuSeconds();
        std::this_thread::sleep_for(300ms);
        EXPECT_LT(processCpuSeconds() - cpuBefore, 0.1) << "a failed stream keeps its device thread busy";
        // The owner's own stop and close after the failure are no further failures.
        EXPECT_EQ(capture->stop(), Result::Success);
        EXPECT_EQ(capture->start(), Result::Unavailable);
        capture.reset();
        playback.reset();
        EXPECT_EQ(tape.notes.stopped, 1);
        EXPECT_EQ(player.notes.stopped, 1);
        // After the failure the owner's callback was not called again.
        EXPECT_EQ(tape.calls, captureCalls);
        EXPECT_EQ(player.calls, playbackCalls);
        EXPECT_EQ(tape.notes.callsAtStop, captureCalls);
        EXPECT_EQ(player.notes.callsAtStop, playbackCalls);
    }
    std::string info;
    ASSERT_EQ(audio_io_test::pactl("info", &info), 0);
    EXPECT_NE(info.find("Default Sink: null\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Default Source: null.monitor\n"), std::string::npos) << info;
}
