/*
 * Carries audio between a device's buffers and the owner's callback. The owner's thread arms a
 * start through setRunning; the device thread then announces it once, plays any lead-in silence,
 * and hands over the rest in pieces that fit the scratch buffer, mixed down to mono where the
 * owner asked for that. The two sides meet only in atomics. A failure is final: no start clears
 * it, and later buffers are silenced.
 */
#include "stream_core.h"

#include <algorithm>

namespace audio_io {

// At least one frame per piece is required, or the loop in process would never advance. The mono
// buffer is allocated only when several device channels feed a one-channel owner.
StreamCore::StreamCore(const StreamConfig& config, int openCaptureChannels, int maxFrames)
    : m_config(config)
    , m_openCaptureChannels(openCaptureChannels)
    , m_maxFrames(static_cast<std::uint32_t>(std::max(1, maxFrames)))
    , m_downmix(config.kind != StreamKind::Playback && config.captureChannels == 1 && openCaptureChannels > 1)
    , m_mono(m_downmix ? m_maxFrames : 0)
{
}

void StreamCore::setRunning(bool running)
{
    // Every start rearms the lead-in and the Started notification, so a caller must not repeat it
    // on a stream that is already running.
    if (running) {
        m_leadInLeft.store(m_leadIn, std::memory_order_relaxed);
        m_startedPending.store(true, std::memory_order_release);
    }
    m_running.store(running, std::memory_order_release);
}

bool StreamCore::reportFailure()
{
    // A failure reported while stopped is not recorded, so it does not block a later start.
    if (!running())
        return false;
    // The exchange lets one of several simultaneous reporters through, so the owner hears Stopped
    // once.
    if (m_failed.exchange(true, std::memory_order_acq_rel))
        return false;
    if (m_config.onNotification)
        m_config.onNotification(m_config.user, Notification::Stopped);
    return true;
}

void StreamCore::notify(Notification kind)
{
    if (kind == Notification::Stopped) {
        reportFailure();
        return;
    }
    if (m_config.onNotification)
        m_config.onNotification(m_config.user, kind);
}

void StreamCore::process(float* out, const float* in, std::uint32_t frames)
{
    if (failed()) {
        if (out)
            std::fill_n(out, static_cast<std::size_t>(frames) * m_config.playbackChannels, 0.0f);
        return;
    }
    if (m_startedPending.exchange(false, std::memory_order_acq_rel) && m_config.onNotification)
        m_config.onNotification(m_config.user, Notification::Started);
    const std::size_t outStride = out ? static_cast<std::size_t>(m_config.playbackChannels) : 0;
    const std::size_t inStride = in ? static_cast<std::size_t>(m_openCaptureChannels) : 0;
    // Owner calls begin where the silence ends, even inside a buffer. With 1024 frames left and
    // buffers of 480, two are silent throughout, and the third has 64 silent frames followed by
    // 416 from the owner.
    if (const std::uint32_t left = m_leadInLeft.load(std::memory_order_relaxed); left > 0 && out && !in) {
        const std::uint32_t n = std::min(frames, left);
        std::fill_n(out, n * outStride, 0.0f);
        m_leadInLeft.store(left - n, std::memory_order_relaxed);
        out += n * outStride;
        frames -= n;
    }
    while (frames > 0) {
        // With room for 512 frames, a buffer of 1200 arrives as 512, 512 and 176.
        const std::uint32_t n = std::min(frames, m_maxFrames);
        deliver(out, in, n);
        if (out)
            out += n * outStride;
        if (in)
            in += n * inStride;
        frames -= n;
    }
}

void StreamCore::deliver(float* out, const float* in, std::uint32_t frames)
{
    // Averages the channels, so 0.5 and 0.1 become 0.3 and the sum cannot exceed the loudest
    // input. process caps `frames` at the size of m_mono.
    if (in && m_downmix) {
        const int channels = m_openCaptureChannels;
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::uint32_t f = 0; f < frames; ++f) {
            const float* frame = in + static_cast<std::size_t>(f) * channels;
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            m_mono[f] = sum * scale;
        }
        in = m_mono.data();
    }
    m_config.onData(m_config.user, out, in, frames);
}

} // namespace audio_io
