/*
 * Feeds a sink with 16-bit mono speech audio taken from the shared microphone. start() opens the
 * device, connects its chunk signal to deliver() and starts the stream; deliver() passes a chunk
 * on as it is or resamples it first. stop() undoes this and is also the cleanup path when starting
 * fails halfway.
 */
#include "platform/microphone_speech_source.h"

#include <QtEndian>

#include <optional>

namespace {
constexpr int kFallbackRate = 48000;
}

MicrophoneSpeechSource::MicrophoneSpeechSource(std::shared_ptr<MicrophoneRecording> microphone,
                                               std::function<int()> chooseDevice)
    : m_microphone(std::move(microphone)), m_chooseDevice(std::move(chooseDevice))
{
}

MicrophoneSpeechSource::~MicrophoneSpeechSource()
{
    // The microphone is shared and can outlive this object, while the connected lambda holds a
    // bare this pointer.
    QObject::disconnect(m_connection);
}

QCoro::Task<> MicrophoneSpeechSource::start(Sink sink)
{
    if (m_open) {
        QCoro::Task<> stopping = stop();
        co_await std::move(stopping);
    }
    const int device = m_chooseDevice ? m_chooseDevice() : MicrophoneRecording::kDefaultDevice;
    CaptureFormat format{CaptureSampleFormat::Pcm16, kSampleRate, 1};
    // co_await is not allowed inside a catch handler, so the failure is kept here and handled
    // after it.
    std::optional<CaptureError> refused;
    try {
        QCoro::Task<> opening = m_microphone->open(device, format);
        co_await std::move(opening);
    } catch (const CaptureError& error) {
        // A busy device fails the same way at any rate; only a refused format is retried.
        if (m_microphone->isOpen())
            throw;
        refused = error;
    }
    if (refused) {
        format.sampleRate = kFallbackRate;
        bool reopened = true;
        try {
            QCoro::Task<> retry = m_microphone->open(device, format);
            co_await std::move(retry);
        } catch (const CaptureError&) {
            reopened = false;
        }
        if (!reopened)
            throw *refused;
    }
    // Set before capture starts, so that stop() closes the device if a later step fails.
    m_open = true;
    m_rate = format.sampleRate;
    m_phase = 0;
    m_sink = std::move(sink);
    m_connection = QObject::connect(m_microphone.get(), &MicrophoneRecording::chunk, m_microphone.get(),
                                    [this](const QByteArray& bytes) { deliver(bytes); });
    std::optional<CaptureError> failed;
    try {
        QCoro::Task<> capturing = m_microphone->startCapture();
        co_await std::move(capturing);
        QCoro::Task<> streaming = m_microphone->startStream();
        co_await std::move(streaming);
    } catch (const CaptureError& error) {
        failed = error;
    }
    if (failed) {
        QCoro::Task<> stopping = stop();
        co_await std::move(stopping);
        throw *failed;
    }
}

QCoro::Task<> MicrophoneSpeechSource::stop()
{
    QObject::disconnect(m_connection);
    m_sink = {};
    if (!m_open)
        co_return;
    // Cleared before the wait, so a second stop() during closing returns at once.
    m_open = false;
    QCoro::Task<> closing = m_microphone->close();
    co_await std::move(closing);
}

void MicrophoneSpeechSource::deliver(const QByteArray& bytes)
{
    if (!m_sink)
        return;
    if (m_rate == kSampleRate) {
        m_sink(bytes);
        return;
    }
    // Linear interpolation down to 16 kHz; the position carries over so chunk edges do not click.
    const qsizetype count = bytes.size() / 2;
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    // At 48 kHz the step is 3: a chunk of 480 samples is read at 0, 3, ... 477 and gives 160
    // samples, while one of 1025 ends at 1026 and starts the next chunk at sample 1.
    const double step = double(m_rate) / kSampleRate;
    QByteArray out;
    out.reserve(qsizetype(count / step + 2) * 2);
    // Each output sample needs sample i and its successor, hence the bound count - 1.
    while (m_phase < count - 1) {
        const auto i = qsizetype(m_phase);
        const double frac = m_phase - double(i);
        const double a = qFromLittleEndian<qint16>(in + i * 2);
        const double b = qFromLittleEndian<qint16>(in + (i + 1) * 2);
        const auto sample = qint16(a + (b - a) * frac);
        char le[2];
        qToLittleEndian(sample, le);
        out.append(le, 2);
        m_phase += step;
    }
    m_phase -= double(count);
    if (m_phase < 0)
        m_phase = 0;
    if (!out.isEmpty())
        m_sink(out);
}
