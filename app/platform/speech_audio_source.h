#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <functional>

// Where the recogniser hears from: 16 kHz mono 16-bit little-endian samples, handed over on the
// UI thread. The microphone in the product; a WAV file in tests.
class SpeechAudioSource
{
public:
    static constexpr int kSampleRate = 16000;
    using Sink = std::function<void(const QByteArray& pcm16)>;

    virtual ~SpeechAudioSource() = default;
    // Starts delivering to sink; fails with CaptureError, whose text says why.
    virtual QCoro::Task<> start(Sink sink) = 0;
    // Stops delivering and lets the device go.
    virtual QCoro::Task<> stop() = 0;
};
