#pragma once
// The device-side half of every stream: the format glue between the device's buffers and the
// owner's callback, and the rules for notifications. Everything here that runs on a device thread
// uses atomics and memory allocated at construction only.

#include "device_backend.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace audio_io {

class StreamCore {
public:
    // `maxFrames` sizes the scratch memory; a longer device buffer is passed on in several calls.
    StreamCore(const StreamConfig& config, int openCaptureChannels, int maxFrames);

    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    // Device thread. `in` holds frames × the channels the device was opened with. Calls the
    // owner's callback, after a Started notification on the first call since a start; does
    // nothing but silence the output after a failure.
    void process(float* out, const float* in, std::uint32_t frames);

    // Owner side, before the first start: every start then hands the device `frames` frames of
    // silence before the owner's callback sees its first frame (playback only).
    void setLeadIn(std::uint32_t frames) { m_leadIn = frames; }

    // Owner side.
    void setRunning(bool running);
    bool running() const { return m_running.load(std::memory_order_acquire); }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }

    // The backend's stream failed for good. Reports Stopped once, and only while the owner has
    // the stream running; answers whether this call reported it.
    bool reportFailure();
    // Passes any other notification on to the owner.
    void notify(Notification kind);

private:
    void deliver(float* out, const float* in, std::uint32_t frames);

    StreamConfig m_config;
    int m_openCaptureChannels;
    std::uint32_t m_maxFrames;
    bool m_downmix;
    std::vector<float> m_mono;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_startedPending{false};
    std::uint32_t m_leadIn = 0;
    std::atomic<std::uint32_t> m_leadInLeft{0}; // device thread while running
};

} // namespace audio_io
