#include "rtaudio_stream.h"

#include "alsa_support.h"
#include "pulse_probe.h"
#include "realtime_thread.h"
#include "stream_core.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace audio_io {

namespace {

class RtAudioStream;

// RtAudio's error callback carries no user pointer, so each open stream borrows one of these
// distinct functions, each bound to a slot that names the stream.
constexpr std::size_t kErrorSlots = 64;
std::array<std::atomic<RtAudioStream*>, kErrorSlots> g_errorSlots{};

// The stream whose owner call (start, stop, close) runs on this thread: errors RtAudio reports
// from inside such a call are its answer to the owner, never a failure of the device.
thread_local const RtAudioStream* t_ownerCall = nullptr;

class OwnerCall {
public:
    explicit OwnerCall(const RtAudioStream* stream) : m_previous(std::exchange(t_ownerCall, stream)) {}
    ~OwnerCall() { t_ownerCall = m_previous; }
    OwnerCall(const OwnerCall&) = delete;
    OwnerCall& operator=(const OwnerCall&) = delete;

private:
    const RtAudioStream* m_previous;
};

class RtAudioStream final : public Stream {
public:
    RtAudioStream(RtAudio::Api api, const OpenPlan& plan)
        : Stream(infoFromPlan(plan))
        , m_api(api)
        , m_rt(std::make_unique<RtAudio>(api))
        , m_core(plan.config, plan.openCaptureChannels, plan.framesPerPeriod)
    {
        m_rt->showWarnings(false);
    }

    ~RtAudioStream() override
    {
        std::lock_guard owner(m_ownerMutex);
        OwnerCall call(this);
        m_core.setRunning(false);
        try {
            if (m_rt->isStreamRunning())
                m_rt->abortStream();
            if (m_rt->isStreamOpen())
                m_rt->closeStream(); // joins the device thread
        } catch (...) {
        }
        releaseSlot();
    }

    Result open(const OpenPlan& plan);

    Result start() override
    {
        std::lock_guard owner(m_ownerMutex);
        OwnerCall call(this);
        if (m_core.failed())
            return Result::Unavailable;
        if (m_core.running())
            return Result::Success;
        if (!m_rt->isStreamOpen())
            return Result::NotInitialized;
        m_ownerError.store(false);
        m_warningPending.store(false);
        m_core.setRunning(true);
        bool thrown = false;
        try {
            m_rt->startStream();
        } catch (...) {
            thrown = true;
        }
        if (thrown || m_ownerError.load() || !m_rt->isStreamRunning()) {
            m_core.setRunning(false);
            return diagnoseFailure();
        }
        return Result::Success;
    }

    Result stop() override
    {
        std::lock_guard owner(m_ownerMutex);
        OwnerCall call(this);
        m_core.setRunning(false);
        try {
            if (m_rt->isStreamRunning())
                m_rt->abortStream(); // drops what is queued: a stop is immediate
        } catch (...) {
        }
        return Result::Success;
    }

    // Any thread RtAudio reports on.
    void onBackendError(RtAudioError::Type type)
    {
        if (t_ownerCall == this) {
            if (type != RtAudioError::WARNING)
                m_ownerError.store(true);
            return;
        }
        if (type == RtAudioError::WARNING)
            m_warningPending.store(true, std::memory_order_release); // judged by the next callback
        else
            m_core.reportFailure(); // RtAudio has aborted the stream itself
    }

private:
    static int onDevice(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus status, void* user)
    {
        auto* self = static_cast<RtAudioStream*>(user);
        raiseDeviceThreadOnce();
        if (self->m_core.failed())
            return 2;
        // A device thread warns on every buffer it cannot move. An xrun (ALSA) is reported as a
        // warning too, but it is followed by the xrun flag; a warning without one is a failure
        // that would only repeat, so stop here and let RtAudio park its thread.
        if (self->m_warningPending.exchange(false, std::memory_order_acq_rel)
            && (status & (RTAUDIO_INPUT_OVERFLOW | RTAUDIO_OUTPUT_UNDERFLOW)) == 0) {
            self->m_core.reportFailure();
            return 2;
        }
        self->m_core.process(static_cast<float*>(out), static_cast<const float*>(in), frames);
        return 0;
    }

    bool takeSlot();
    void releaseSlot();
    Result diagnoseFailure() const;

    const RtAudio::Api m_api;
    std::unique_ptr<RtAudio> m_rt;
    StreamCore m_core;
    std::mutex m_ownerMutex;
    std::atomic<bool> m_warningPending{false};
    std::atomic<bool> m_ownerError{false};
    std::size_t m_slot = kErrorSlots;
    OpenPlan m_plan;
};

template <std::size_t N>
void errorSlot(RtAudioError::Type type, const std::string&)
{
    if (RtAudioStream* stream = g_errorSlots[N].load(std::memory_order_acquire))
        stream->onBackendError(type);
}

template <std::size_t... N>
constexpr std::array<RtAudioErrorCallback, sizeof...(N)> makeErrorSlots(std::index_sequence<N...>)
{
    return {&errorSlot<N>...};
}

constexpr auto kErrorSlotFunctions = makeErrorSlots(std::make_index_sequence<kErrorSlots>{});

bool RtAudioStream::takeSlot()
{
    for (std::size_t i = 0; i < kErrorSlots; ++i) {
        RtAudioStream* expected = nullptr;
        if (g_errorSlots[i].compare_exchange_strong(expected, this)) {
            m_slot = i;
            return true;
        }
    }
    return false;
}

void RtAudioStream::releaseSlot()
{
    if (m_slot < kErrorSlots)
        g_errorSlots[m_slot].store(nullptr, std::memory_order_release);
    m_slot = kErrorSlots;
}

// Why the backend refused, from what can be asked directly rather than from RtAudio's text.
Result RtAudioStream::diagnoseFailure() const
{
    if (m_api == RtAudio::LINUX_PULSE) {
        const Result server = probePulseServer();
        return server == Result::Success ? Result::Error : server;
    }
    if (m_api == RtAudio::LINUX_ALSA) {
        if (m_plan.hasPlayback()) {
            if (Result r = diagnoseAlsaOpen(m_plan.playback->handle, Direction::Playback); r != Result::Error)
                return r;
        }
        if (m_plan.hasCapture())
            return diagnoseAlsaOpen(m_plan.capture->handle, Direction::Capture);
    }
    return Result::Error;
}

Result RtAudioStream::open(const OpenPlan& plan)
{
    m_plan = plan;
    if (!takeSlot())
        return Result::Error;
    RtAudio::StreamParameters output;
    RtAudio::StreamParameters input;
    if (plan.hasPlayback()) {
        output.deviceId = static_cast<unsigned int>(plan.playback->handle);
        output.nChannels = static_cast<unsigned int>(plan.config.playbackChannels);
    }
    if (plan.hasCapture()) {
        input.deviceId = static_cast<unsigned int>(plan.capture->handle);
        input.nChannels = static_cast<unsigned int>(plan.openCaptureChannels);
    }
    RtAudio::StreamOptions options;
    options.streamName = "Melvarra";
    // Bounds the server's playback buffer; PulseAudio would otherwise hold two seconds.
    options.numberOfBuffers = static_cast<unsigned int>(plan.bufferPeriods);
    unsigned int frames = static_cast<unsigned int>(plan.framesPerPeriod);
    try {
        m_rt->openStream(plan.hasPlayback() ? &output : nullptr, plan.hasCapture() ? &input : nullptr,
                         RTAUDIO_FLOAT32, static_cast<unsigned int>(plan.sampleRate), &frames, &RtAudioStream::onDevice,
                         this, &options, kErrorSlotFunctions[m_slot]);
    } catch (const RtAudioError& e) {
        if (e.getType() == RtAudioError::INVALID_DEVICE || e.getType() == RtAudioError::NO_DEVICES_FOUND)
            return Result::NoDevice;
        if (e.getType() == RtAudioError::MEMORY_ERROR)
            return Result::Error;
        return diagnoseFailure();
    } catch (...) {
        return Result::Error;
    }
    // openStream refreshed the list it indexes; make sure the index still named our devices.
    try {
        if ((plan.hasPlayback() && m_rt->getDeviceInfo(output.deviceId).name != plan.playback->name)
            || (plan.hasCapture() && m_rt->getDeviceInfo(input.deviceId).name != plan.capture->name))
            return Result::NoDevice;
    } catch (...) {
        return Result::NoDevice;
    }
    StreamInfo& info = mutableInfo();
    info.framesPerPeriod = static_cast<int>(frames);
    // PulseAudio starts a playback stream in an underrun and ends it with a rewind of the sink
    // that drops the stream's first frames (as many as were rewound, up to the sink's latency):
    // the stream starts with a buffer's worth of silence, so the owner's first frame is heard.
    // No lead-in or other buffering choice of ours shortens one wait: a null sink that no stream
    // asks for a short latency renders 2 s ahead, and when a stream joins it takes back (rewinds)
    // only as much as the new, short latency, so every new stream on it, of any kind, waits for
    // the rest of that block. Sinks of sound cards rewind their whole buffer.
    if (m_api == RtAudio::LINUX_PULSE && plan.config.kind == StreamKind::Playback)
        m_core.setLeadIn(frames * static_cast<unsigned int>(plan.bufferPeriods));
    if (plan.hasPlayback()) {
        long latency = 0;
        if (plan.config.kind == StreamKind::Playback) {
            try {
                latency = m_rt->getStreamLatency(); // PulseAudio gives none
            } catch (...) {
            }
        }
        const double latencyFrames = latency > 0 ? static_cast<double>(latency)
                                                 : static_cast<double>(frames) * plan.bufferPeriods;
        info.outputLatencyMs = 1000.0 * latencyFrames / plan.sampleRate;
    }
    return Result::Success;
}

} // namespace

Result openRtAudioStream(RtAudio::Api api, const OpenPlan& plan, std::unique_ptr<Stream>& out)
{
    auto stream = std::make_unique<RtAudioStream>(api, plan);
    if (Result r = stream->open(plan); r != Result::Success)
        return r;
    out = std::move(stream);
    return Result::Success;
}

} // namespace audio_io
