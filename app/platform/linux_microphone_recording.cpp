#include "platform/linux_microphone_recording.h"

#include "platform/capture_pump.h"

#include "audio_io/context.h"
#include "core/async.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace {

constexpr audio_io::Backend kRealBackends[] = {audio_io::Backend::PulseAudio, audio_io::Backend::Alsa,
                                               audio_io::Backend::Jack};

QString resultText(audio_io::Result r)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(audio_io::resultName(r))).arg(audio_io::toInt(r));
}

// About 10 ms per device period: small enough for meters, large enough for a busy machine.
constexpr int kPeriodMs = 10;

} // namespace

LinuxMicrophoneRecording::LinuxMicrophoneRecording(std::vector<audio_io::Backend> backends, QObject* parent)
    : MicrophoneRecording(parent), m_audio(std::make_shared<Audio>())
{
    m_audio->backends = backends.empty() ? std::vector<audio_io::Backend>(std::begin(kRealBackends), std::end(kRealBackends))
                                         : std::move(backends);
}

LinuxMicrophoneRecording::~LinuxMicrophoneRecording() { closeNow(); }

audio_io::Context& LinuxMicrophoneRecording::Audio::get()
{
    // Made on first need and kept; a failed attempt is repeated next time (a device plugged in).
    if (!context) {
        const audio_io::Result r = audio_io::Context::create(context, backends);
        if (r != audio_io::Result::Success || !context)
            throw CaptureError(QStringLiteral("no audio backend with a capture device: %1").arg(resultText(r)));
    }
    return *context;
}

bool LinuxMicrophoneRecording::isOpen() const { return m_stream != nullptr; }

QList<CaptureDevice> LinuxMicrophoneRecording::captureDevices()
{
    const std::lock_guard lock(m_audio->lock);
    std::vector<audio_io::Device> devices;
    if (const audio_io::Result r = m_audio->get().devices(audio_io::Direction::Capture, devices); r != audio_io::Result::Success)
        throw CaptureError(QStringLiteral("listing capture devices failed: %1").arg(resultText(r)));
    QList<CaptureDevice> out;
    for (std::size_t i = 0; i < devices.size(); ++i)
        out.append(CaptureDevice{QString::fromStdString(devices[i].name), devices[i].isDefault, int(i)});
    return out;
}

QCoro::Task<> LinuxMicrophoneRecording::open(int deviceId, CaptureFormat format)
{
    if (m_stream || m_opening)
        throw CaptureError(QStringLiteral("the capture device is already open"));
    if (format.channels < 1 || format.channels > audio_io::kMaxChannels || format.sampleRate <= 0)
        throw CaptureError(QStringLiteral("unusable capture format (%1 Hz, %2 channels)").arg(format.sampleRate).arg(format.channels));

    // Starting a backend probes its servers and cards for tens of milliseconds: a worker does it,
    // and the stream it opens comes back here. Declared before the stream, the context outlives
    // it even when the facility goes while the worker works.
    const QPointer<LinuxMicrophoneRecording> self(this);
    struct Opening {
        QPointer<LinuxMicrophoneRecording> facility;
        ~Opening()
        {
            if (facility)
                facility->m_opening = false;
        }
    };
    m_opening = true;
    const Opening opening{self};
    const quint64 closes = m_closes;
    const std::shared_ptr<Audio> audio = m_audio;
    // The pump's ring is seconds of zeroed samples: made on the worker too. Its sink runs only
    // once its thread starts, here, after the facility is known to be alive.
    auto openStream = [audio, deviceId, format, this] {
        auto pump = std::make_unique<CapturePump>(format, [this](std::vector<std::uint8_t> bytes) {
            // Pump thread (the facility outlives its pump): hand the chunk to the UI thread.
            const quint64 generation = m_streamGeneration.load(std::memory_order_acquire);
            QByteArray chunk(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            QMetaObject::invokeMethod(
                this,
                [this, generation, chunk = std::move(chunk)]() {
                    if (m_streaming && m_streamGeneration.load(std::memory_order_relaxed) == generation)
                        emit this->chunk(chunk);
                },
                Qt::QueuedConnection);
        });
        const std::lock_guard held(audio->lock);
        std::unique_ptr<audio_io::Stream> stream = openCaptureStream(*audio, deviceId, format, pump.get());
        return std::make_pair(std::move(pump), std::move(stream));
    };
    // The pair drops its stream before its pump, so no callback outlives the pump.
    std::pair<std::unique_ptr<CapturePump>, std::unique_ptr<audio_io::Stream>> opened
        = co_await runOnWorker(std::move(openStream));
    if (!self)
        co_return;
    if (m_closes != closes)
        throw CaptureError(QStringLiteral("the capture device was closed while it opened"));
    opened.first->startThread();
    m_pump = std::move(opened.first);
    m_stream = std::move(opened.second);
}

std::unique_ptr<audio_io::Stream> LinuxMicrophoneRecording::openCaptureStream(Audio& audio, int deviceId,
    CaptureFormat format, CapturePump* pump)
{
    audio_io::Context& ctx = audio.get();
    std::vector<audio_io::Device> devices;
    if (const audio_io::Result r = ctx.devices(audio_io::Direction::Capture, devices); r != audio_io::Result::Success)
        throw CaptureError(QStringLiteral("listing capture devices failed: %1").arg(resultText(r)));
    if (devices.empty())
        throw CaptureError(QStringLiteral("no capture device found"));

    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Capture;
    if (deviceId != kDefaultDevice) {
        if (deviceId < 0 || std::size_t(deviceId) >= devices.size())
            throw CaptureError(QStringLiteral("no capture device with id %1").arg(deviceId));
        config.captureId = devices[std::size_t(deviceId)].id;
    }
    config.captureChannels = format.channels;
    config.sampleRate = format.sampleRate;
    config.periodFrames = format.sampleRate * kPeriodMs / 1000;
    config.onData = &CapturePump::onData;
    config.user = pump;

    std::unique_ptr<audio_io::Stream> stream;
    if (const audio_io::Result r = ctx.open(config, stream); r != audio_io::Result::Success || !stream)
        throw CaptureError(QStringLiteral("opening the capture device failed: %1").arg(resultText(r)));
    return stream;
}

QCoro::Task<> LinuxMicrophoneRecording::startCapture()
{
    if (!m_stream)
        throw CaptureError(QStringLiteral("the capture device is not open"));
    if (const audio_io::Result r = m_stream->start(); r != audio_io::Result::Success)
        throw CaptureError(QStringLiteral("starting the capture failed: %1").arg(resultText(r)));
    co_return;
}

QCoro::Task<> LinuxMicrophoneRecording::startRecording(QString path)
{
    if (!m_pump)
        throw CaptureError(QStringLiteral("the capture device is not open"));
    m_pump->startRecording(QFile::encodeName(path).toStdString());
    co_return;
}

QCoro::Task<> LinuxMicrophoneRecording::stopRecording()
{
    if (m_pump)
        m_pump->stopRecording();
    co_return;
}

QCoro::Task<> LinuxMicrophoneRecording::startStream()
{
    if (!m_pump)
        throw CaptureError(QStringLiteral("the capture device is not open"));
    if (!m_streaming) {
        m_streamGeneration.fetch_add(1, std::memory_order_release);
        m_streaming = true;
        m_pump->setStreaming(true);
    }
    co_return;
}

QCoro::Task<> LinuxMicrophoneRecording::stopStream()
{
    if (m_pump)
        m_pump->setStreaming(false);
    m_streaming = false;
    co_return;
}

QCoro::Task<> LinuxMicrophoneRecording::close()
{
    closeNow();
    co_return;
}

void LinuxMicrophoneRecording::closeNow()
{
    ++m_closes;
    m_streaming = false;
    // The stream first: once it is gone no callback touches the pump.
    m_stream.reset();
    m_pump.reset();
}
