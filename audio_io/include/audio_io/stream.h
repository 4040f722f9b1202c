#pragma once
// An open device stream. Destroying it closes it: once the destructor returns, none of its
// callbacks runs again.

#include "audio_io/result.h"
#include "audio_io/types.h"

#include <utility>

namespace audio_io {

struct StreamInfo {
    StreamKind kind = StreamKind::Capture;
    int sampleRate = 0;
    int framesPerPeriod = 0;
    Device captureDevice;  // the device opened for capture (empty for playback streams)
    Device playbackDevice; // the device opened for playback (empty for capture streams)
    double outputLatencyMs = 0; // playback and duplex: the backend's figure, else what was asked
};

class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Starting a running stream and stopping a stopped one succeed. A stream that failed
    // (its owner got `Stopped`) cannot start again: close it and open a new one.
    virtual Result start() = 0;
    virtual Result stop() = 0;

    const StreamInfo& info() const { return m_info; }
    int sampleRate() const { return m_info.sampleRate; }
    int framesPerPeriod() const { return m_info.framesPerPeriod; }
    // Native channel count of the capture device (before any downmix), else of the playback one.
    int deviceChannels() const;
    double outputLatencyMs() const { return m_info.outputLatencyMs; }

protected:
    explicit Stream(StreamInfo info) : m_info(std::move(info)) {}
    // For backends that learn the period or the latency only once the device is open.
    StreamInfo& mutableInfo() { return m_info; }

private:
    StreamInfo m_info;
};

} // namespace audio_io
