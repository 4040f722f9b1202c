/*
 * Runs a shared capture device and turns its samples into pitch frames. Starting, and changing
 * device while streaming, both go through restart(), which tears down this service and the one
 * capturing before it, opens the device and connects onData() last. onData() filters and buffers
 * each block and emits overlapping frames from the buffer. Holding the device and streaming are
 * tracked apart, because a start can fail between the two. The service may be destroyed during an
 * await or by a listener, so a guarded pointer is tested before members are used again.
 */
#include "features/tuner/tuner_service.h"

#include "core/async.h"
#include "core/preferences.h"
#include "services/capture_device_share.h"
#include "services/native_stream_scar.h"
#include "platform/saved_input_device.h"

#include <QDebug>
#include <QPointer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <span>

namespace {

void debugLine(const QString& text) { qDebug().noquote() << text; }

// The service that captures now: starting another one takes the device over from it.
QPointer<TunerService>& capturingService()
{
    static QPointer<TunerService> service;
    return service;
}

} // namespace

TunerService::TunerService(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, Options options,
                           QObject* parent)
    : QObject(parent)
    , m_capture(std::move(capture))
    , m_preferences(preferences)
    , m_options(options)
    , m_detector(options.minFrequency, options.maxFrequency, kClarityThreshold, kRmsGate)
{
}

TunerService::~TunerService()
{
    QObject::disconnect(m_subscription);
    // A destructor cannot await, so the close is started detached and finishes on its own.
    if (m_holdsDevice) {
        m_holdsDevice = false;
        if (CaptureDeviceShare::letGo())
            fireAndForget(CaptureDeviceShare::closeWhenUnheld(m_capture));
    }
}

QCoro::Task<bool> TunerService::hasPermission() { co_return true; }

QCoro::Task<> TunerService::start(std::optional<int> deviceId)
{
    // An explicit id wins. Otherwise the saved device is looked up only while the number is still
    // the default, so a device chosen earlier through setDevice() is kept.
    if (deviceId)
        m_deviceNumber = *deviceId;
    else if (m_deviceNumber == MicrophoneRecording::kDefaultDevice)
        m_deviceNumber = resolveSavedInputDevice(*m_capture, m_preferences);
    co_await restart();
}

QCoro::Task<> TunerService::setDevice(int deviceId)
{
    m_deviceNumber = deviceId;
    if (m_streaming)
        co_await restart();
}

QCoro::Task<QList<CaptureDevice>> TunerService::listDevices()
{
    // Listing probes the audio servers and waits while the device opens: not on the UI thread.
    const std::shared_ptr<MicrophoneRecording> capture = m_capture;
    auto list = [capture] { return capture->captureDevices(); };
    try {
        co_return co_await runOnWorker(std::move(list));
    } catch (...) {
        debugLine(QStringLiteral("[tuner] listCaptureDevices failed: ") + describeException(std::current_exception()));
        co_return {};
    }
}

QCoro::Task<> TunerService::restart()
{
    co_await teardown();
    QPointer<TunerService> self(this);
    // Kept here: the service may be gone when an await ends.
    const std::shared_ptr<MicrophoneRecording> capture = m_capture;
    // Only one service captures at a time. The other one is torn down completely before this one
    // touches the device.
    if (TunerService* other = capturingService(); other && other != this) {
        co_await other->teardown();
        if (!self)
            co_return;
    }

    try {
        co_await CaptureDeviceShare::settled();
        if (!self)
            co_return;
        {
            // Lives to the end of this block, so the close, the open and the start of capture
            // count as one operation.
            const CaptureDeviceShare::Operation opening;
            // Open with no holder: a recorder's close is pending on it, and it is ours to close.
            if (m_capture->isOpen() && CaptureDeviceShare::holders() == 0)
                co_await m_capture->close();
            co_await m_capture->open(m_deviceNumber, {CaptureSampleFormat::Float32, kSampleRate, 1});
            // The service died during the open, before it took a hold, so its destructor gave
            // nothing back. The local pointer lets the device still be closed.
            if (!self) {
                fireAndForget(CaptureDeviceShare::closeWhenUnheld(capture));
                co_return;
            }
            // Recorded as soon as the device is open: if starting capture throws or the guard
            // refuses, the next teardown or the destructor still gives the hold back.
            m_holdsDevice = true;
            CaptureDeviceShare::hold();
            capturingService() = this;
            co_await m_capture->startCapture();
        }
        if (!self)
            co_return;

        const bool forbidden = co_await NativeStreamScar::forbidden(m_preferences, QStringLiteral("tuner"));
        if (!self)
            co_return;
        if (forbidden) {
            // The opened device is closed by the next teardown.
            emitError();
            co_return;
        }

        co_await m_capture->startStream();
        if (!self)
            co_return;
        // Leftover samples and filter and stabiliser state belong to the previous stream and must
        // not run into the new one's first frame.
        m_pending.clear();
        if (m_prefilter)
            m_prefilter->reset();
        else
            m_prefilter.emplace();
        m_stabilizer.reset();
        // Connected only after the filter exists, since onData() dereferences it without a check.
        m_subscription = connect(m_capture.get(), &MicrophoneRecording::chunk, this, &TunerService::onData);
        m_streaming = true;
        debugLine(QStringLiteral("[tuner] streaming from deviceID=%1 @ %2Hz").arg(m_deviceNumber).arg(kSampleRate));
    } catch (...) {
        if (!self)
            co_return;
        debugLine(QStringLiteral("[tuner] start failed: ") + describeException(std::current_exception()));
        emitError();
    }
}

QCoro::Task<> TunerService::teardown()
{
    // Disconnected before the first await, so no block is analysed while the stream is stopping.
    QObject::disconnect(m_subscription);
    m_subscription = {};
    const bool wasStreaming = m_streaming;
    m_streaming = false;
    if (!m_holdsDevice)
        co_return;
    if (capturingService() == this)
        capturingService() = nullptr;
    std::shared_ptr<MicrophoneRecording> capture = m_capture;
    // A failure to stop is swallowed so that the hold below is given back regardless.
    try {
        if (wasStreaming && capture->isOpen())
            co_await capture->stopStream();
    } catch (...) {
    }
    m_holdsDevice = false;
    // Waits out an open or close under way; a holder that joined meanwhile keeps the device.
    if (CaptureDeviceShare::letGo())
        co_await CaptureDeviceShare::closeWhenUnheld(std::move(capture));
}

QCoro::Task<> TunerService::dispose()
{
    QPointer<TunerService> self(this);
    co_await teardown();
    // Tested after the await, so overlapping calls announce the end once.
    if (!self || m_closed)
        co_return;
    m_closed = true;
    emit framesClosed();
}

void TunerService::emitError()
{
    if (!m_closed)
        emit framesError(QString::fromLatin1(kNoAudio));
}

void TunerService::onData(const QByteArray& bytes)
{
    NativeStreamScar::delivered(m_preferences);

    // Whole samples only: 10 bytes give 2 floats and the last 2 bytes are dropped.
    const qsizetype count = bytes.size() / qsizetype(sizeof(float));
    m_block.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        m_block[i] = qFromLittleEndian<float>(bytes.constData() + i * qsizetype(sizeof(float)));
    // Filtered before framing, because overlapping frames would pass the same samples through the
    // filter twice.
    m_prefilter->processInPlace(m_block);
    m_pending.insert(m_pending.end(), m_block.begin(), m_block.end());

    QPointer<TunerService> self(this);
    const auto frameSize = std::size_t(m_options.frameSize);
    const auto hop = std::size_t(m_options.hop);
    std::size_t consumed = 0;
    // With frames of 2048 and a hop of 1024, 5000 pending samples give frames at 0, 1024 and 2048.
    // Then 5000 - 3072 = 1928 are too few, and they wait for the next block.
    while (m_pending.size() - consumed >= frameSize) {
        const std::span<const double> frame(m_pending.data() + consumed, frameSize);
        consumed += hop;

        double peak = 0.0;
        for (double x : frame)
            if (std::abs(x) > peak) // a NaN never compares above
                peak = std::abs(x);
        // The stabiliser carries state from frame to frame, so frames must reach it in order and
        // once each.
        const PitchResult result = m_stabilizer.process(m_detector.detect(frame));
        if (result.hasPitch())
            debugLine(QStringLiteral("[tuner] %1Hz peak=%2 clarity=%3")
                          .arg(result.frequency, 0, 'f', 1)
                          .arg(peak, 0, 'f', 3)
                          .arg(result.clarity, 0, 'f', 2));
        // Frames without a pitch are emitted too, with their peak.
        if (!m_closed)
            emit frames({result, peak});
        // A listener may have torn the service down or destroyed it.
        if (!self)
            return;
        if (!m_streaming)
            break;
    }
    // Removed once after the loop, as the frame spans point into this buffer and erasing per hop
    // would shift it every time.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(consumed));
}
