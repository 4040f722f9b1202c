/*
 * Runs real streams on the null backend, which needs no sound hardware and delivers silence from
 * its own timed thread. The first tests cover when that backend is chosen and what devices it
 * lists. The timing tests derive from Recorder, stamp the time of each callback on the device
 * thread, wait on the test thread for a fixed number of calls, and close the stream before reading
 * the stamps. The last test starts, stops, restarts and closes playback and duplex streams.
 */
#include "audio_io/context.h"

#include "null_backend.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

using namespace audio_io;
using audio_io_test::Recorder;

namespace {

// Sets an environment variable for one scope and puts the earlier state back at the end. The name
// is kept as a pointer, so it must outlive the object; the callers pass literals. The environment
// belongs to the whole process, so the change reaches other code running meanwhile.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        // The old value is copied before setenv(), which may invalidate the pointer that getenv()
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty is restored as empty; one that was not set is removed
        // again.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Offers the null backend alone, so the result does not depend on the machine's sound setup.
// EXPECT is used because ASSERT cannot return from a function that has a result.
std::unique_ptr<Context> nullContext()
{
    std::unique_ptr<Context> context;
    const Backend order[] = {Backend::Null};
    EXPECT_EQ(Context::create(context, order), Result::Success);
    return context;
}

} // namespace

TEST(NullBackendTest, IsChosenQuietlyWhenNoServerAndNoCardAnswer)
{
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has sound cards; the default order would take them";
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/melvarra-no-server/native");
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Context> context;
    const Result created = Context::create(context);
    // Fetched before the first ASSERT: a failed ASSERT leaves the test, and stderr would stay
    // captured.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(created, Result::Success);
    // Compared as a number, so renumbering the enum makes this test fail.
    EXPECT_EQ(static_cast<int>(context->backend()), 14);
    EXPECT_EQ(printed, "");
}

TEST(NullBackendTest, PulseAudioWithoutAServerIsUnavailable)
{
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/melvarra-no-server/native");
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Context> context;
    const Backend pulse[] = {Backend::PulseAudio};
    const Result created = Context::create(context, pulse);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(created, Result::Unavailable);
    EXPECT_EQ(context, nullptr);
}

TEST(NullBackendTest, ListsOneSilentDefaultDevicePerDirection)
{
    auto context = nullContext();
    std::vector<Device> capture;
    std::vector<Device> playback;
    ASSERT_EQ(context->devices(Direction::Capture, capture), Result::Success);
    ASSERT_EQ(context->devices(Direction::Playback, playback), Result::Success);
    EXPECT_EQ(capture, (std::vector<Device>{{deviceIdForName("Null input"), "Null input", true, 2, 48000}}));
    EXPECT_EQ(playback, (std::vector<Device>{{deviceIdForName("Null output"), "Null output", true, 2, 48000}}));
}

// Paced against absolute deadlines of the steady clock: period k never comes before k × 10 ms
// after the start (no bursting), and the last periods come on time (no drift), so 2 s deliver
// 2 s of frames within 2 periods. Periods that the stream skipped because this machine held its
// thread back for longer than the layer makes up are counted by the backend and allowed for.
TEST(NullBackendTest, CaptureRunsInRealTimeWithSilence)
{
    constexpr int kPeriods = 200;
    struct Paced : Recorder {
        std::condition_variable done;
        // Slot k holds the time of call k, counted from 1; slot 0 stays unused.
        std::array<std::chrono::steady_clock::time_point, kPeriods + 1> at{};
        static void onData(void* user, float* out, const float* in, std::uint32_t n)
        {
            auto* p = static_cast<Paced*>(user);
            // Taken before Recorder copies the samples, so that work and its lock do not count as
            // lateness.
            const auto now = std::chrono::steady_clock::now();
            const int k = p->dataCalls + 1;
            // The stream keeps calling until it is closed, so calls after the 200th must not write
            // past the array.
            if (k <= kPeriods)
                p->at[k] = now;
            // Raises dataCalls after the stamp is stored, so a waiter that sees 200 calls also
            // finds at[200] filled.
            Recorder::onData(user, out, in, n);
            if (k == kPeriods)
                p->done.notify_all();
        }
    } paced;
    auto context = nullContext();
    StreamConfig config = paced.config(StreamKind::Capture);
    // Replaces the callback that config() set; the override still forwards to it.
    config.onData = &Paced::onData;
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(context->open(config, stream), Result::Success);
    ASSERT_EQ(stream->framesPerPeriod(), 480);
    // The counter is read before and after and subtracted, so periods skipped earlier in the
    // process do not count.
    const std::int64_t skippedBefore = nullBackendSkippedPeriods();
    // Taken before start(), so the schedule cannot begin earlier than this and the "came early"
    // check stays valid.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(stream->start(), Result::Success);
    {
        std::unique_lock lock(paced.mutex);
        // Waiting releases the mutex, which Recorder::onData() needs to make progress. The 20 s
        // limit just ends a hung test.
        ASSERT_TRUE(paced.done.wait_for(lock, std::chrono::seconds(20), [&] { return paced.dataCalls >= kPeriods; }));
    }
    // Closed first, so the device thread no longer changes the stamps or the skip count while they
    // are read.
    stream.reset();
    const std::int64_t skipped = nullBackendSkippedPeriods() - skippedBefore;
    const auto period = std::chrono::milliseconds(10);
    auto lateness = std::chrono::steady_clock::duration::max();
    for (int k = 1; k <= kPeriods; ++k) {
        ASSERT_GE(paced.at[k] - started, k * period) << "period " << k << " came early";
        // Keeps the smallest lateness of calls 191 to 200: one late wake-up is harmless, while
        // real drift would delay all ten. With 3 periods skipped, call 200 is expected at 2030 ms.
        if (k > kPeriods - 10)
            lateness = std::min(lateness, paced.at[k] - started - (k + skipped) * period);
    }
    EXPECT_LE(lateness, 2 * period) << "2 s of periods took "
                                    << std::chrono::duration<double>(paced.at[kPeriods] - started).count()
                                    << " s, " << skipped << " periods skipped";
    // count() locks the mutex itself, so it has to run before the lock below is taken.
    EXPECT_EQ(paced.count(Notification::Stopped), 0);
    std::lock_guard lock(paced.mutex);
    // At least 96000 samples; further periods may arrive between the wait and the close.
    EXPECT_GE(paced.input.size(), std::size_t{kPeriods} * 480);
    EXPECT_TRUE(std::all_of(paced.input.begin(), paced.input.end(), [](float v) { return v == 0.0f; }));
}

// A device thread held up for ten periods comes back to one call per period instead of calling
// back to back for everything it missed.
TEST(NullBackendTest, AStallIsNotMadeUpWithABurst)
{
    constexpr int kStallAt = 20;
    constexpr int kCalls = 30;
    struct Stalled : Recorder {
        std::condition_variable done;
        std::array<std::chrono::steady_clock::time_point, kCalls + 1> at{};
        static void onData(void* user, float* out, const float* in, std::uint32_t n)
        {
            auto* s = static_cast<Stalled*>(user);
            const int k = s->dataCalls + 1;
            if (k <= kCalls)
                s->at[k] = std::chrono::steady_clock::now();
            // The stamp of call 20 is already taken and the mutex is not yet held, so the sleep
            // delays the device thread alone. Call 21 is the first one after the stall.
            if (k == kStallAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the stall itself
            Recorder::onData(user, out, in, n);
            if (k == kCalls)
                s->done.notify_all();
        }
    } stalled;
    auto context = nullContext();
    StreamConfig config = stalled.config(StreamKind::Capture);
    config.onData = &Stalled::onData;
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(context->open(config, stream), Result::Success);
    ASSERT_EQ(stream->start(), Result::Success);
    {
        std::unique_lock lock(stalled.mutex);
        ASSERT_TRUE(stalled.done.wait_for(lock, std::chrono::seconds(20), [&] { return stalled.dataCalls >= kCalls; }));
    }
    stream.reset();
    // After the stall: one call at once, then the period again (a burst would fit them all in ~0 ms).
    const auto period = std::chrono::milliseconds(10);
    // Measured from call 21, the one that comes at once. Call 30 must follow it by at least 9
    // periods less the 1 ms tolerance, which is 89 ms.
    for (int k = kStallAt + 2; k <= kCalls; ++k)
        EXPECT_GE(stalled.at[k] - stalled.at[kStallAt + 1], (k - kStallAt - 1) * period - std::chrono::milliseconds(1))
            << "call " << k;
}

TEST(NullBackendTest, DuplexAndPlaybackRunAndCloseCleanly)
{
    auto context = nullContext();
    for (StreamKind kind : {StreamKind::Playback, StreamKind::Duplex}) {
        Recorder rec;
        std::unique_ptr<Stream> stream;
        StreamConfig config = rec.config(kind, 1, 2);
        // config() presets 10 ms; it is cleared so that the period is given in frames instead.
        config.periodMs = 0;
        config.periodFrames = 96;
        ASSERT_EQ(context->open(config, stream), Result::Success);
        ASSERT_EQ(stream->start(), Result::Success);
        while (rec.dataCalls < 5)
            std::this_thread::yield();
        ASSERT_EQ(stream->stop(), Result::Success);
        // Read after stop() has returned, so the three further calls awaited below must come from
        // the second start.
        const int afterStop = rec.dataCalls;
        ASSERT_EQ(stream->start(), Result::Success); // restarts after a stop
        while (rec.dataCalls < afterStop + 3)
            std::this_thread::yield();
        stream.reset();
        const int afterClose = rec.dataCalls;
        EXPECT_TRUE(rec.sawOut);
        EXPECT_EQ(rec.sawIn, kind == StreamKind::Duplex);
        std::lock_guard lock(rec.mutex);
        for (std::uint32_t n : rec.callFrames)
            ASSERT_EQ(n, 96u);
        // One recorded size per counted call, with none added after the close.
        EXPECT_EQ(static_cast<int>(rec.callFrames.size()), afterClose);
        // Counted directly because the mutex is already held and Recorder::count() would lock it
        // again. Each of the two starts brings one Started, and the owner's own stop() brings no
        // Stopped.
        EXPECT_EQ(std::count(rec.notes.begin(), rec.notes.end(), Notification::Started), 2);
        EXPECT_EQ(std::count(rec.notes.begin(), rec.notes.end(), Notification::Stopped), 0);
    }
}
