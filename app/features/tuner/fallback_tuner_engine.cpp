/*
 * Runs the tuner on a TunerService that it builds when first needed and replaces when the pitch
 * range changes. Frames arrive in onFrame, pass through the note tracker and leave as readings;
 * capture errors leave as statuses. The configuration, the chosen device and the running flag are
 * stored before any wait, because rebuildService reads them after the old service has wound down.
 * Methods that touch members after a wait first check through a QPointer that the engine still
 * exists.
 */
#include "features/tuner/fallback_tuner_engine.h"

#include <QPointer>

namespace {

// Below 50 Hz a period needs longer frames to be seen twice.
constexpr double kLowRangeBelowHz = 50.0;

} // namespace

FallbackTunerEngine::FallbackTunerEngine(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences,
                                         QObject* parent)
    : TunerAudioEngine(parent), m_capture(std::move(capture)), m_preferences(preferences)
{
}

// Members are destroyed in reverse order, the tracker before the service, so the connections are
// cut first. Otherwise a signal sent during teardown could reach onFrame when the tracker is gone.
FallbackTunerEngine::~FallbackTunerEngine()
{
    QObject::disconnect(m_frameSubscription);
    QObject::disconnect(m_errorSubscription);
}

std::optional<int> FallbackTunerEngine::legacyId(const std::optional<QString>& id)
{
    static const QString prefix = QStringLiteral("legacy:");
    if (!id || !id->startsWith(prefix))
        return std::nullopt;
    // Text after the prefix that is not a decimal number, or no text at all, leaves ok false and
    // gives no id.
    bool ok = false;
    const int number = id->mid(prefix.size()).toInt(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

TunerService& FallbackTunerEngine::buildService()
{
    // A minimum of 40 Hz selects 4096 samples with a hop of 2048; exactly 50 Hz still uses the
    // shorter frames.
    const bool lowRange = m_config.minHz < kLowRangeBelowHz;
    TunerServiceOptions options{.frameSize = lowRange ? 4096 : 2048,
                                .hop = lowRange ? 2048 : 1024,
                                .maxFrequency = m_config.maxHz,
                                .minFrequency = m_config.minHz};
    m_service = std::make_unique<TunerService>(m_capture, m_preferences, options);
    m_frameSubscription = connect(m_service.get(), &TunerService::frames, this, &FallbackTunerEngine::onFrame);
    m_errorSubscription = connect(m_service.get(), &TunerService::framesError, this, &FallbackTunerEngine::onServiceError);
    return *m_service;
}

QCoro::Task<> FallbackTunerEngine::dropService()
{
    // Cut before disposal starts, so late frames and errors of the old service are not reported as
    // the engine's own.
    QObject::disconnect(m_frameSubscription);
    QObject::disconnect(m_errorSubscription);
    // Owned by this frame while it winds down: the engine may be gone when it ends.
    std::unique_ptr<TunerService> old = std::move(m_service);
    if (old)
        co_await old->dispose();
}

QCoro::Task<> FallbackTunerEngine::rebuildService()
{
    QPointer<FallbackTunerEngine> self(this);
    co_await dropService();
    if (!self)
        co_return;
    TunerService& service = buildService();
    // Read after the wait, so a stop() that came in during disposal leaves the new service built
    // but not started.
    if (m_running)
        co_await service.start(legacyId(m_selectedDevice));
}

QCoro::Task<void> FallbackTunerEngine::start(TunerEngineConfig config, std::optional<QString> deviceId)
{
    // Must be worked out before m_config is overwritten. The service takes its range and frame
    // size when it is built, so a new range needs a new service.
    const bool rangeChanged = m_service && (config.minHz != m_config.minHz || config.maxHz != m_config.maxHz);
    m_config = config;
    m_selectedDevice = deviceId;
    // Set before rebuildService, which starts the new service only when this flag is set.
    m_running = true;
    resetTracking();
    QPointer<FallbackTunerEngine> self(this);
    if (!m_service || rangeChanged)
        co_await rebuildService();
    else
        co_await m_service->start(legacyId(deviceId));
    if (self)
        emitRunningUnlessCaptureFailed();
}

QCoro::Task<void> FallbackTunerEngine::stop()
{
    m_running = false;
    // The service object stays, so the next start with the same range can use it again.
    if (m_service)
        co_await m_service->teardown();
}

QCoro::Task<void> FallbackTunerEngine::updateConfiguration(TunerEngineConfig config)
{
    const bool noteChanged = config.lockedMidi != m_config.lockedMidi || config.a4Hz != m_config.a4Hz;
    const bool rangeChanged = config.minHz != m_config.minHz || config.maxHz != m_config.maxHz;
    m_config = config;
    // The strobe phase was summed against the old target and means nothing for the new one. The
    // note and its cents are kept.
    if (noteChanged)
        m_tracker.resetStrobe();
    // Without a service the stored range is enough, since buildService reads it later.
    if (rangeChanged && m_service) {
        resetTracking();
        co_await rebuildService();
    }
}

QCoro::Task<void> FallbackTunerEngine::selectInputDevice(std::optional<QString> deviceId)
{
    m_selectedDevice = deviceId;
    resetTracking();
    if (!m_service)
        buildService();
    // An id without a legacy number, such as one from the native engine, falls back to the default
    // device.
    const int device = legacyId(deviceId).value_or(MicrophoneRecording::kDefaultDevice);
    QPointer<FallbackTunerEngine> self(this);
    // After a failed start nothing streams, so setDevice alone would never open the new choice.
    if (m_running && !m_service->isStreaming())
        co_await m_service->start(device);
    else
        co_await m_service->setDevice(device);
    if (self)
        emitRunningUnlessCaptureFailed();
}

QCoro::Task<QList<AudioInputDevice>> FallbackTunerEngine::listInputDevices()
{
    if (!m_service)
        buildService();
    const QList<CaptureDevice> listed = co_await m_service->listDevices();
    QList<AudioInputDevice> devices;
    // Ids are written in the form that legacyId reads back when the device is selected.
    for (const CaptureDevice& device : listed)
        devices.append({QStringLiteral("legacy:%1").arg(device.id), device.name, device.isDefault});
    co_return devices;
}

QCoro::Task<bool> FallbackTunerEngine::ensurePermission()
{
    if (!m_service)
        buildService();
    co_return co_await m_service->hasPermission();
}

QCoro::Task<void> FallbackTunerEngine::dispose()
{
    m_running = false;
    QPointer<FallbackTunerEngine> self(this);
    co_await dropService();
    // Nothing of the engine may be touched after the wait unless it still exists.
    if (self)
        closeStreams();
}

void FallbackTunerEngine::emitRunning()
{
    emitStatus({TunerEngineLifecycle::running, TunerEngineError::none, 1, !m_selectedDevice.has_value()});
}

void FallbackTunerEngine::emitRunningUnlessCaptureFailed()
{
    // A capture that did not start has made its error the last status; running would hide it.
    if (m_running && !(m_service && m_service->isStreaming()))
        return;
    emitRunning();
}

// m_running stays as it was, so choosing another device after a failure starts the capture again.
void FallbackTunerEngine::onServiceError()
{
    emitStatus({TunerEngineLifecycle::error, TunerEngineError::deviceUnavailable, 0, true});
}

void FallbackTunerEngine::onFrame(const TunerFrame& frame)
{
    if (streamsClosed() || !m_service)
        return;
    // The hop is 1024 or 2048 depending on the range, and the tracker needs the actual one for its
    // timestamps and strobe phase.
    emitReading(m_tracker.next(frame, m_config, m_service->hop()));
}
