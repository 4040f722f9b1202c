/*
 * Offers one silent input and one output that discards its audio, both driven by a thread that
 * keeps real time. Opening plans the stream against these two fixed devices; start() launches the
 * thread, which waits for each deadline of a PeriodPacer, runs one period through the StreamCore
 * and advances the pacer. stop() wakes and joins that thread. The count of skipped periods is
 * shared by all streams of the process.
 */
#include "null_backend.h"

#include "period_pacer.h"
#include "stream_core.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio_io {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_skippedPeriods{0};

constexpr int kNullChannels = 2;
constexpr int kNullRate = 48000;

// The empty rate list means any rate is accepted; 48000 is only used when the config asks for
// none.
BackendDevice nullDevice(const char* name)
{
    return BackendDevice{name, true, kNullChannels, kNullRate, {}, 0};
}

// m_ownerMutex serialises start() and stop() and guards m_thread, while m_waitMutex guards only
// the stop flag. The thread never takes m_ownerMutex, so stop() can hold it while joining.
class NullStream final : public Stream {
public:
    explicit NullStream(const OpenPlan& plan)
        : Stream(infoFromPlan(plan))
        , m_core(plan.config, plan.openCaptureChannels, plan.framesPerPeriod)
        , m_frames(static_cast<std::uint32_t>(plan.framesPerPeriod))
        , m_rate(plan.sampleRate)
        , m_input(plan.hasCapture() ? static_cast<std::size_t>(m_frames) * plan.openCaptureChannels : 0, 0.0f)
        , m_output(plan.hasPlayback() ? static_cast<std::size_t>(m_frames) * plan.config.playbackChannels : 0, 0.0f)
    {
    }

    // Joins before the members go, as the thread uses the core and both buffers until it ends.
    ~NullStream() override { stop(); }

    // Neither start nor stop may be called from the stream's own callbacks.
    Result start() override
    {
        std::lock_guard owner(m_ownerMutex);
        // Starting a running stream changes nothing and succeeds.
        if (m_thread.joinable())
            return Result::Success;
        {
            // Cleared before the thread exists; a flag left from an earlier stop() would end the
            // new thread at once.
            std::lock_guard lock(m_waitMutex);
            m_stopRequested = false;
        }
        m_core.setRunning(true);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (...) {
            m_core.setRunning(false);
            return Result::Error;
        }
        return Result::Success;
    }

    Result stop() override
    {
        std::lock_guard owner(m_ownerMutex);
        m_core.setRunning(false);
        {
            // Set under the mutex the thread waits with, so the wake-up cannot fall between its
            // check of the flag and its sleep.
            std::lock_guard lock(m_waitMutex);
            m_stopRequested = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join(); // after this no callback of the stream runs
        return Result::Success;
    }

private:
    void run()
    {
        PeriodPacer pacer(m_frames, m_rate, SteadyClock::now());
        for (;;) {
            {
                std::unique_lock lock(m_waitMutex);
                // True only when a stop was requested; a timeout means the period is due, and
                // spurious wake-ups go back to waiting.
                if (m_wake.wait_until(lock, pacer.due(), [this] { return m_stopRequested; }))
                    return;
            }
            // Must come before advance(), since lateness is measured against the period still due.
            // Relaxed order is enough for a counter that guards no other data.
            g_skippedPeriods.fetch_add(pacer.arrive(SteadyClock::now()), std::memory_order_relaxed);
            m_core.process(m_output.empty() ? nullptr : m_output.data(),
                           m_input.empty() ? nullptr : m_input.data(), m_frames);
            pacer.advance();
        }
    }

    StreamCore m_core;
    // Declared before the buffers because members initialise in declaration order and the buffer
    // sizes are computed from it.
    const std::uint32_t m_frames;
    const int m_rate;
    std::vector<float> m_input;  // stays silent
    std::vector<float> m_output; // discarded
    std::mutex m_ownerMutex;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::thread m_thread;
};

class NullBackend final : public DeviceBackend {
public:
    Backend id() const override { return Backend::Null; }

    Result list(Direction direction, std::vector<BackendDevice>& out) override
    {
        out = {nullDevice(direction == Direction::Capture ? kNullInputName : kNullOutputName)};
        return Result::Success;
    }

    Result open(const StreamConfig& config, std::unique_ptr<Stream>& out) override
    {
        OpenPlan plan;
        const std::vector<BackendDevice> capture{nullDevice(kNullInputName)};
        const std::vector<BackendDevice> playback{nullDevice(kNullOutputName)};
        if (Result r = planOpen(config, capture, playback, plan); r != Result::Success)
            return r;
        out = std::make_unique<NullStream>(plan);
        return Result::Success;
    }
};

} // namespace

std::unique_ptr<DeviceBackend> makeNullBackend() { return std::make_unique<NullBackend>(); }

std::int64_t nullBackendSkippedPeriods() { return g_skippedPeriods.load(std::memory_order_relaxed); }

} // namespace audio_io
