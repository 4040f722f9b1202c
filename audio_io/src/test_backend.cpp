/*
 * Stands in for a sound system, so that tests decide which devices exist, what fails, and when
 * audio moves. TestBackend writes a process-wide script; the device backend reads it for each
 * listing and open, and records each opened stream there. An opened stream and the test's handles
 * share one state object, whose StreamCore applies the same rules as on real devices. No device
 * thread exists: callbacks run inside run and inject, on the thread that calls them.
 */
#include "audio_io/test_backend.h"

#include "stream_core.h"
#include "test_backend_impl.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace audio_io {

namespace testing {

// Shared by the owner's stream, the script and the test's handles, so a test can still inspect a
// stream its owner has destroyed.
class TestStreamState {
public:
    explicit TestStreamState(const OpenPlan& plan)
        : plan(plan)
        , core(plan.config, plan.openCaptureChannels, plan.framesPerPeriod)
    {
    }

    const OpenPlan plan;
    StreamCore core;
    // Held while the test plays the device, and by close: once close returns, no callback runs.
    std::mutex deviceMutex;
    // Guarded by deviceMutex and never reset: a closed stream stays closed.
    bool closed = false;
};

namespace {

// The mutex guards all the other members. createResult and enumerationResult hold until changed,
// while nextOpen and nextStart are used up by the first call that returns them.
struct Script {
    mutable std::mutex mutex;
    std::vector<TestDevice> captureDevices;
    std::vector<TestDevice> playbackDevices;
    Result createResult = Result::Success;
    Result enumerationResult = Result::Success;
    Result nextOpen = Result::Success;
    Result nextStart = Result::Success;
    bool holdOpens = false;
    std::condition_variable opensReleased;
    std::vector<std::shared_ptr<TestStreamState>> streams;
};

Script& script()
{
    static Script s;
    return s;
}

std::vector<BackendDevice> toBackendDevices(const std::vector<TestDevice>& devices)
{
    std::vector<BackendDevice> out;
    // The rate list stays empty and the handle is -1, as open here never looks a device up by
    // index.
    for (const TestDevice& d : devices)
        out.push_back(BackendDevice{d.name, d.isDefault, d.channels, d.nativeRate, {}, -1});
    return out;
}

class TestBackendStream final : public Stream {
public:
    // The base class is initialised before m_state, so the plan is read before the pointer is
    // moved away.
    explicit TestBackendStream(std::shared_ptr<TestStreamState> state)
        : Stream(infoFromPlan(state->plan))
        , m_state(std::move(state))
    {
    }

    // Waits for a run or inject in progress to finish. The owner must therefore not destroy the
    // stream from its own callback, where the same thread already holds deviceMutex.
    ~TestBackendStream() override
    {
        std::lock_guard lock(m_state->deviceMutex);
        m_state->core.setRunning(false);
        m_state->closed = true;
    }

    Result start() override
    {
        // Checked first, so a stream that has failed does not use up the scripted start failure.
        if (m_state->core.failed())
            return Result::Unavailable;
        {
            std::lock_guard lock(script().mutex);
            // Returns the scripted failure and resets it in one step: this start fails and the
            // next one goes through.
            if (script().nextStart != Result::Success)
                return std::exchange(script().nextStart, Result::Success);
        }
        // Repeating setRunning on a running stream would send the owner a second Started.
        if (!m_state->core.running())
            m_state->core.setRunning(true);
        return Result::Success;
    }

    // Takes no lock, so a callback may stop its own stream; run notices before its next period.
    Result stop() override
    {
        m_state->core.setRunning(false);
        return Result::Success;
    }

private:
    std::shared_ptr<TestStreamState> m_state;
};

class TestDeviceBackend final : public DeviceBackend {
public:
    Backend id() const override { return Backend::Custom; }

    Result list(Direction direction, std::vector<BackendDevice>& out) override
    {
        std::lock_guard lock(script().mutex);
        if (script().enumerationResult != Result::Success)
            return script().enumerationResult;
        out = toBackendDevices(direction == Direction::Capture ? script().captureDevices : script().playbackDevices);
        return Result::Success;
    }

    Result open(const StreamConfig& config, std::unique_ptr<Stream>& out) override
    {
        {
            // Waiting releases the mutex, which lets holdOpens or reset get in to end the wait.
            // The block must close before list is called, because list locks the same mutex.
            std::unique_lock lock(script().mutex);
            script().opensReleased.wait(lock, [] { return !script().holdOpens; });
        }
        // Read after the wait, so an open that was held sees device changes made in the meantime.
        std::vector<BackendDevice> capture;
        std::vector<BackendDevice> playback;
        if (Result r = list(Direction::Capture, capture); r != Result::Success)
            return r;
        if (Result r = list(Direction::Playback, playback); r != Result::Success)
            return r;
        OpenPlan plan;
        if (Result r = planOpen(config, capture, playback, plan); r != Result::Success)
            return r;
        // A scripted open failure is used up only by an open that gets this far; one refused by
        // the listing or by planOpen leaves it pending.
        std::lock_guard lock(script().mutex);
        if (script().nextOpen != Result::Success)
            return std::exchange(script().nextOpen, Result::Success);
        auto state = std::make_shared<TestStreamState>(plan);
        // The script keeps its own share, so the stream stays in streams() after closing, until
        // reset.
        script().streams.push_back(state);
        out = std::make_unique<TestBackendStream>(std::move(state));
        return Result::Success;
    }
};

} // namespace

TestStream::TestStream(std::shared_ptr<TestStreamState> state)
    : m_state(std::move(state))
{
}

const StreamConfig& TestStream::config() const { return m_state->plan.config; }
int TestStream::sampleRate() const { return m_state->plan.sampleRate; }
int TestStream::framesPerPeriod() const { return m_state->plan.framesPerPeriod; }
int TestStream::nativeCaptureChannels() const { return m_state->plan.openCaptureChannels; }
bool TestStream::isRunning() const { return m_state->core.running(); }
bool TestStream::hasFailed() const { return m_state->core.failed(); }

// Must not be called from a callback during run, which already holds this mutex; isRunning and
// hasFailed read atomics and may be.
bool TestStream::isClosed() const
{
    std::lock_guard lock(m_state->deviceMutex);
    return m_state->closed;
}

// Plays up to `frames` frames in periods and returns how many were played: 1000 frames at a period
// of 480 go as 480, 480 and 40. If the callback stops the stream, the period it was in still
// counts. `input` is interleaved in the channels the device was opened with, not those the owner
// asked for.
std::size_t TestStream::run(std::size_t frames, std::span<const float> input, std::vector<float>* output)
{
    std::lock_guard lock(m_state->deviceMutex);
    const OpenPlan& plan = m_state->plan;
    const std::size_t inChannels = plan.hasCapture() ? static_cast<std::size_t>(plan.openCaptureChannels) : 0;
    const std::size_t outChannels = plan.hasPlayback() ? static_cast<std::size_t>(plan.config.playbackChannels) : 0;
    const std::size_t period = static_cast<std::size_t>(plan.framesPerPeriod);
    std::vector<float> in(period * inChannels);
    std::vector<float> out(period * outChannels);
    if (output)
        output->clear();
    std::size_t done = 0;
    while (done < frames && !m_state->closed && m_state->core.running() && !m_state->core.failed()) {
        const std::size_t n = std::min(period, frames - done);
        // Input that runs out is followed by silence. With one channel and 600 samples, the second
        // period of 480 copies 120 and leaves 360 zeros.
        std::fill(in.begin(), in.end(), 0.0f);
        const std::size_t first = done * inChannels;
        if (first < input.size())
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(first),
                        std::min(n * inChannels, input.size() - first), in.begin());
        // A direction the stream lacks must be null, not an empty buffer: process tells a playback
        // stream, and so its lead-in, by the missing input.
        m_state->core.process(outChannels ? out.data() : nullptr, inChannels ? in.data() : nullptr,
                              static_cast<std::uint32_t>(n));
        if (output)
            output->insert(output->end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n * outChannels));
        done += n;
    }
    return done;
}

// Stopped marks the stream as failed and reaches the owner only while it is running; other kinds
// are passed on even when it is stopped.
void TestStream::inject(Notification kind)
{
    std::lock_guard lock(m_state->deviceMutex);
    if (!m_state->closed)
        m_state->core.notify(kind);
}

TestBackend& TestBackend::instance()
{
    static TestBackend backend;
    return backend;
}

// Also releases opens that are being held; they go on with whatever devices are scripted when they
// wake. Existing streams and handles keep their state and merely drop out of streams().
void TestBackend::reset()
{
    std::lock_guard lock(script().mutex);
    script().captureDevices.clear();
    script().playbackDevices.clear();
    script().createResult = Result::Success;
    script().enumerationResult = Result::Success;
    script().nextOpen = Result::Success;
    script().nextStart = Result::Success;
    script().holdOpens = false;
    script().streams.clear();
    script().opensReleased.notify_all();
}

void TestBackend::setDevices(Direction direction, std::vector<TestDevice> devices)
{
    std::lock_guard lock(script().mutex);
    (direction == Direction::Capture ? script().captureDevices : script().playbackDevices) = std::move(devices);
}

void TestBackend::setCreateResult(Result result)
{
    std::lock_guard lock(script().mutex);
    script().createResult = result;
}

// Makes opens fail too, since each open lists the devices first. It lasts until set back to
// Success or reset.
void TestBackend::setEnumerationResult(Result result)
{
    std::lock_guard lock(script().mutex);
    script().enumerationResult = result;
}

// Passing Success withdraws a failure that has not been used yet.
void TestBackend::failNextOpen(Result result)
{
    std::lock_guard lock(script().mutex);
    script().nextOpen = result;
}

void TestBackend::holdOpens(bool held)
{
    std::lock_guard lock(script().mutex);
    script().holdOpens = held;
    // Sent when holding begins as well; waiters check the flag again and go back to sleep.
    script().opensReleased.notify_all();
}

void TestBackend::failNextStart(Result result)
{
    std::lock_guard lock(script().mutex);
    script().nextStart = result;
}

// In the order they were opened since the last reset, closed ones included.
std::vector<TestStream> TestBackend::streams() const
{
    std::lock_guard lock(script().mutex);
    std::vector<TestStream> out;
    for (const auto& s : script().streams)
        out.emplace_back(s);
    return out;
}

TestStream TestBackend::lastStream() const
{
    std::lock_guard lock(script().mutex);
    if (script().streams.empty())
        throw std::out_of_range("no stream was opened on the test backend");
    return TestStream(script().streams.back());
}

} // namespace testing

// The scripted result is not used up, so every creation fails until it is changed. Backends made
// here have no state of their own and all share the one script.
std::unique_ptr<DeviceBackend> makeTestBackend(Result& result)
{
    {
        std::lock_guard lock(testing::script().mutex);
        result = testing::script().createResult;
    }
    if (result != Result::Success)
        return nullptr;
    return std::make_unique<testing::TestDeviceBackend>();
}

} // namespace audio_io
