#pragma once
// A capture held open on the default input of the audio rig, the null sink's monitor. While no
// stream asks the null sink for a short latency it renders two seconds ahead, and it cannot take
// that block back when a stream joins: every new stream, a bare one too, then waits up to 2 s for
// the sink's next round. Holding a capture keeps the sink at a short latency, so that a start
// timed next to it is the stream's own.

#include "audio_io/context.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace monitor_hold {

class MonitorHold {
public:
    // Answers once the monitor delivers, or after `limit`; held() says which.
    explicit MonitorHold(std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        if (audio_io::Context::create(m_context, pulse) != audio_io::Result::Success)
            return;
        audio_io::StreamConfig config;
        config.kind = audio_io::StreamKind::Capture;
        config.periodMs = 10;
        config.onData = &MonitorHold::onData;
        config.user = this;
        if (m_context->open(config, m_stream) != audio_io::Result::Success || m_stream->start() != audio_io::Result::Success)
            return;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_calls.load() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bool held() const { return m_calls.load() >= 3; }

private:
    static void onData(void* user, float*, const float*, std::uint32_t)
    {
        static_cast<MonitorHold*>(user)->m_calls.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int> m_calls{0};
    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream; // closed before the counter it writes goes
};

} // namespace monitor_hold
