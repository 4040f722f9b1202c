/*
 * Records into WAV files and meters the input through one capture device that the whole process
 * shares. start and startMonitor both go through join, which takes at most one hold per service;
 * stop gives it back unless a monitor runs, and dispose ends both monitor and hold. Stream chunks
 * reach onData, which counts samples and passes throttled peaks to emitLevel. A take that can't be
 * written straight to its target goes to a detour file, which stop moves into place.
 */
#include "services/audio_recorder_service.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/clock_wait.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "services/capture_device_share.h"
#include "services/native_stream_scar.h"
#include "services/recorder_detour.h"
#include "services/recorder_exception.h"
#include "platform/saved_input_device.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kTag = QStringLiteral("recorder");
const QString kWakeReason = QStringLiteral("recording");

const QString kWriteMessage = QStringLiteral("Recording couldn't start — the microphone opened but refused to write. "
                                             "Check disk space and that the app folder is writable.");
const QString kMoveMessage = QStringLiteral("The take was recorded but couldn’t be moved into place. It is safe at: ");

// One value per process, shared by every service; the device's holders are CaptureDeviceShare's.
struct ProcessState {
    // Set before the sweep launches and cleared only by the test reset, so a process sweeps at
    // most once.
    bool sweepStarted = false;
    QFuture<void> sweep;
    // Services whose level stream runs; the platform's stream stops with the last one.
    int streamUsers = 0;
};

ProcessState& process()
{
    static ProcessState s;
    return s;
}

QCoro::Task<> storeQuietly(Preferences& preferences, QString key, QStringList value)
{
    // A failed write is dropped, because the callers have something more important to finish. The
    // key and list are taken by value since startSweep() doesn't wait for this task and its locals
    // are gone while it is suspended; preferences is a reference and must stay alive.
    try {
        co_await preferences.setStringList(key, value);
    } catch (...) {
    }
}

} // namespace

// The last level time starts at 1970, so with a present-day clock the first chunk is metered at
// once instead of falling under the 50 ms limit.
AudioRecorderService::AudioRecorderService(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_capture(std::move(capture))
    , m_preferences(preferences)
    , m_lastLevel(LocalDateTime::fromMicrosecondsSinceEpoch(0, true))
{
}

AudioRecorderService::~AudioRecorderService()
{
    // After dispose() the flags tested below are already cleared, so nothing is given back twice.
    // Without it, a destructor cannot await, so the stream stop and the device close are started
    // and left to finish by themselves.
    QObject::disconnect(m_subscription);
    releaseWake();
    if (m_streamUser) {
        m_streamUser = false;
        process().streamUsers = std::max(0, process().streamUsers - 1);
        if (process().streamUsers == 0 && m_capture->isOpen()) {
            QCoro::Task<> stopping = m_capture->stopStream();
            fireAndForget(std::move(stopping));
        }
    }
    if (m_holdsCapture) {
        m_holdsCapture = false;
        if (CaptureDeviceShare::letGo())
            fireAndForget(CaptureDeviceShare::closeWhenUnheld(m_capture));
    }
}

QCoro::Task<> AudioRecorderService::join()
{
    if (m_holdsCapture)
        co_return;
    // An open or close under way settles first, so the device state read below is final.
    co_await CaptureDeviceShare::settled();
    // Asked again because another call on this service may have taken the hold during the wait; a
    // second hold() would have no matching letGo().
    if (m_holdsCapture)
        co_return;
    if (m_capture->isOpen()) {
        m_holdsCapture = true;
        CaptureDeviceShare::hold();
        AppLog::log(kTag, QStringLiteral("capture already open — joined (holders=%1)").arg(CaptureDeviceShare::holders()));
        co_return;
    }

    const int deviceId = resolveSavedInputDevice(*m_capture, m_preferences);
    // Kept alive across each suspension between opening and the outcome, the close after a failure
    // included, and ended before the hold is counted.
    auto op = std::make_unique<CaptureDeviceShare::Operation>();
    // C++ forbids co_await inside a catch block, so the exception is saved here and dealt with
    // after it. start(), stop() and startMonitor() use the same pattern.
    std::exception_ptr failure;
    try {
        const CaptureFormat format; // 16-bit mono 44.1 kHz
        co_await m_capture->open(deviceId, format);
        co_await m_capture->startCapture();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A device that opened but would not start is nobody's: close it again.
        try {
            if (m_capture->isOpen())
                co_await m_capture->close();
        } catch (...) {
        }
        op.reset();
        AppLog::error(kTag, QStringLiteral("init failed: %1").arg(describeException(failure)));
        AppLog::log(kTag, QStringLiteral("devices: %1").arg(describeCaptureDevices(*m_capture)));
        throw RecorderException(openFailureMessage(), describeException(failure));
    }
    op.reset();
    // Set only once capture runs, so a failed open leaves no hold behind.
    m_holdsCapture = true;
    CaptureDeviceShare::hold();
    AppLog::log(kTag, QStringLiteral("capture open (deviceID=%1)").arg(deviceId));
}

QCoro::Task<> AudioRecorderService::letGo()
{
    if (!m_holdsCapture)
        co_return;
    // Cleared before the wait below, so a second call during the delayed close returns at once and
    // doesn't lower the holder count twice.
    m_holdsCapture = false;
    if (!CaptureDeviceShare::letGo()) {
        AppLog::log(kTag, QStringLiteral("capture kept open (holders=%1)").arg(CaptureDeviceShare::holders()));
        co_return;
    }
    co_await CaptureDeviceShare::closeWhenUnheld(m_capture);
}

QCoro::Task<> AudioRecorderService::start(QString targetPath)
{
    // A failure to open the device leaves through here as join()'s own RecorderException, before
    // any path is chosen.
    co_await join();
    m_detour.reset();

    QString writePath = targetPath;
    bool folderLooked = false;
    std::optional<QString> folder;
    if (!RecorderDetour::isAscii(targetPath)) {
        startSweep();
        folder = RecorderDetour::folder();
        // Remembers that the lookup was made even if it found nothing, so the fallback below
        // doesn't repeat it.
        folderLooked = true;
        if (folder) {
            // Set before the writer starts: the fallback below reads it to tell that this attempt
            // was already detoured and doesn't try a second detour.
            m_detour = Detour{RecorderDetour::newFilePath(*folder, Clock::instance().now()), targetPath};
            writePath = m_detour->file;
            AppLog::log(kTag, QStringLiteral("non-ASCII target, native write detoured via %1").arg(writePath));
        }
    }

    AppLog::log(kTag, QStringLiteral("writer start…"));
    std::exception_ptr firstError;
    try {
        co_await m_capture->startRecording(writePath);
    } catch (...) {
        firstError = std::current_exception();
    }
    if (!firstError) {
        // The count restarts only once the writer has accepted the file, and again on the fallback
        // path; a start that fails leaves the old count.
        m_deliveredSamples = 0;
        holdWake();
        AppLog::log(kTag, QStringLiteral("recording → %1").arg(writePath));
        co_return;
    }
    AppLog::error(kTag, QStringLiteral("startRecording failed for %1: %2").arg(writePath, describeException(firstError)));

    if (!m_detour) {
        if (!folderLooked)
            folder = RecorderDetour::folder();
        if (folder) {
            const QString fresh = RecorderDetour::newFilePath(*folder, Clock::instance().now());
            std::exception_ptr detourError;
            try {
                co_await m_capture->startRecording(fresh);
            } catch (...) {
                detourError = std::current_exception();
            }
            if (!detourError) {
                m_deliveredSamples = 0;
                holdWake();
                // Recorded only after the writer accepted the file, so that stop() has a real file
                // to move.
                m_detour = Detour{fresh, targetPath};
                AppLog::log(kTag, QStringLiteral("direct write refused — recording detoured via %1").arg(fresh));
                co_return;
            }
            AppLog::error(kTag, QStringLiteral("detour write failed too: %1").arg(describeException(detourError)));
        }
    }
    // Without this, a later stop() would try to move a detour file that was never recorded.
    m_detour.reset();
    // The first error is the one reported, even when the detour attempt failed after it; that
    // second error only reaches the log.
    throw RecorderException(kWriteMessage, describeException(firstError));
}

QCoro::Task<> AudioRecorderService::stop()
{
    releaseWake();
    // An error while completing the file is ignored, so that a detour file is still moved and the
    // hold still given back.
    try {
        co_await m_capture->stopRecording();
    } catch (...) {
    }

    if (m_detour) {
        // A copy, because other calls can run during the waits below and start() resets the
        // member.
        const Detour detour = *m_detour;
        std::exception_ptr lastError;
        bool moved = false;
        // The wait grows with each failed attempt: 120, 240, 360, 480 and 600 ms, so about 1.8 s
        // pass before the move is given up.
        for (int attempt = 1; attempt <= kMoveAttempts && !moved; ++attempt) {
            try {
                RecorderDetour::move(detour.file, detour.target);
                moved = true;
            } catch (...) {
                lastError = std::current_exception();
            }
            if (!moved)
                co_await ClockWait(kMoveWaitStepMs * attempt);
        }
        if (!moved) {
            AppLog::error(kTag, QStringLiteral("detour move failed: %1").arg(describeException(lastError)));
            // The user is told the take is safe there: the sweep must never take it.
            QStringList kept = m_preferences.getStringList(QString::fromLatin1(kKeptDetoursKey)).value_or(QStringList());
            if (!kept.contains(detour.file)) {
                kept.append(detour.file);
                // Awaited before the throw, so the attempt to list the file is over when the user
                // reads that it is safe; if storing fails, the message still goes out.
                co_await storeQuietly(m_preferences, QString::fromLatin1(kKeptDetoursKey), kept);
            }
            // m_detour stays set, so detourPath() still names the file and another stop() tries
            // the move again.
            throw RecorderException(kMoveMessage + detour.file, describeException(lastError));
        }
        m_detour.reset();
        AppLog::log(kTag, QStringLiteral("detour file moved into place: %1").arg(detour.target));
    }

    // Recording and monitoring share this service's single hold, so letting go here would take the
    // device from a running monitor.
    if (!m_monitoring)
        co_await letGo();
}

QCoro::Task<> AudioRecorderService::startMonitor()
{
    // m_monitoring is set only at the end, after several waits. The pending flag covers that gap;
    // without it a second call would connect onData twice and count this service twice.
    if (m_monitoring || m_monitorPending)
        co_return;
    m_monitorPending = true;
    std::exception_ptr failure;
    try {
        co_await join();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_monitorPending = false;
        std::rethrow_exception(failure);
    }

    const bool forbidden = co_await NativeStreamScar::forbidden(m_preferences, kTag);
    // On this path m_streamUser stays false, so stopMonitor() and the destructor leave the
    // process-wide count alone.
    if (forbidden) {
        // Monitoring without a stream: levels carries only pushed levels.
        m_monitoring = true;
        m_monitorPending = false;
        co_return;
    }

    AppLog::log(kTag, QStringLiteral("streaming start…"));
    // Connected before the stream starts, so chunks delivered while startStream() is still pending
    // are not missed.
    m_subscription = connect(m_capture.get(), &MicrophoneRecording::chunk, this, &AudioRecorderService::onData);
    m_streamUser = true;
    // Counted before the wait: another service that stops its monitor meanwhile then sees a user
    // left and doesn't stop the shared stream.
    ++process().streamUsers;
    try {
        co_await m_capture->startStream();
    } catch (...) {
        failure = std::current_exception();
    }
    m_monitorPending = false;
    if (failure) {
        QObject::disconnect(m_subscription);
        m_streamUser = false;
        process().streamUsers = std::max(0, process().streamUsers - 1);
        std::rethrow_exception(failure);
    }
    m_monitoring = true;
    AppLog::log(kTag, QStringLiteral("monitor streaming"));
}

QCoro::Task<> AudioRecorderService::stopMonitor()
{
    // Done ahead of the check, so metering ends at once even if the monitor is not yet marked as
    // running.
    QObject::disconnect(m_subscription);
    if (!m_monitoring)
        co_return;
    m_monitoring = false;
    if (m_streamUser) {
        m_streamUser = false;
        // With two services monitoring, the first to stop takes the count from 2 to 1 and the
        // stream runs on; the second reaches 0 and stops it. The floor at zero covers a service
        // that outlives resetProcessStateForTest().
        process().streamUsers = std::max(0, process().streamUsers - 1);
        if (process().streamUsers == 0) {
            try {
                co_await m_capture->stopStream();
            } catch (...) {
            }
        }
    }
}

QCoro::Task<bool> AudioRecorderService::hasPermission()
{
    co_return true;
}

QCoro::Task<> AudioRecorderService::dispose()
{
    // Closed first: a disposed screen's meter gets nothing more, not even during the release.
    m_closed = true;
    releaseWake();
    // Comes before letGo(), so the stream is stopped while this service still holds the device.
    co_await stopMonitor();
    co_await letGo();
}

void AudioRecorderService::pushExternalLevel(double level) { emitLevel(level); }

void AudioRecorderService::emitLevel(double level)
{
    if (m_closed)
        return;
    // Written as "level > 0" so that NaN, for which the comparison is false, becomes 0 as well;
    // -0.2 gives 0 and 1.7 gives 1.
    emit levels(level > 0 ? std::min(level, 1.0) : 0.0);
}

void AudioRecorderService::onData(const QByteArray& bytes)
{
    NativeStreamScar::delivered(m_preferences);
    // Counted before the throttle below, so chunks that emit no level are included. A sample is
    // two bytes: 88200 bytes add 44100, and an odd last byte is left out.
    m_deliveredSamples += bytes.size() / 2;
    const LocalDateTime now = Clock::instance().now();
    const qint64 elapsedMs = (now.microsecondsSinceEpoch() - m_lastLevel.microsecondsSinceEpoch()) / 1000;
    // A clock set back does not silence the meter until it catches up.
    if (elapsedMs >= 0 && elapsedMs < kLevelIntervalMs)
        return;
    // Only chunks that get this far move the time on. The peak below covers this chunk alone;
    // those skipped since the last level don't contribute.
    m_lastLevel = now;
    int peak = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype samples = bytes.size() / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        // Joins the low byte and then the high byte into a signed value: 0x00 0x80 becomes -32768.
        // It is widened to int before abs(), because 32768 doesn't fit in 16 bits.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        peak = std::max(peak, std::abs(int(v)));
    }
    // Dividing by 32768 maps the largest magnitude to exactly 1.0; a peak of 16384 gives 0.5.
    emitLevel(peak / 32768.0);
}

void AudioRecorderService::holdWake()
{
    if (m_wakeHeld)
        return;
    // The flag pairs each hold with one release, so stop(), dispose() and the destructor can all
    // call releaseWake() without releasing twice.
    m_wakeHeld = true;
    ScreenWake::hold(kWakeReason);
}

void AudioRecorderService::releaseWake()
{
    if (!m_wakeHeld)
        return;
    m_wakeHeld = false;
    ScreenWake::release(kWakeReason);
}

void AudioRecorderService::startSweep()
{
    if (process().sweepStarted)
        return;
    process().sweepStarted = true;
    // Read before start() names this take's detour file, so the sweep gets a moment from before
    // the new recording.
    const LocalDateTime start = Clock::instance().now();
    const QString key = QString::fromLatin1(kKeptDetoursKey);
    const QStringList kept = m_preferences.getStringList(key).value_or(QStringList());
    // A kept file stays listed only while it exists (the user may have rescued it).
    QStringList existing;
    for (const QString& path : kept)
        if (QFileInfo::exists(path))
            existing.append(path);
    if (existing != kept)
        fireAndForget(storeQuietly(m_preferences, key, existing));
    // Runs on a pool thread with copies of the time and the list and touches neither the service
    // nor the preferences, so the service may be destroyed meanwhile.
    process().sweep = QtConcurrent::run([start, existing]() {
        if (const std::optional<QString> folder = RecorderDetour::folder())
            RecorderDetour::sweep(*folder, start, existing);
    });
}

QString AudioRecorderService::openFailureMessage(appinfo::Platform platform)
{
    // Where a user is sent to let the app use the microphone, in the platform's own words.
    const QString where = platform == appinfo::Platform::windows
        ? QStringLiteral(" (Windows: Settings → Privacy & security → Microphone → \"Let desktop apps access your "
                         "microphone\")")
        : QStringLiteral(" (Linux: in the desktop's sound settings, check that the input device is not muted and "
                         "its level is up)");
    return QStringLiteral("The microphone couldn't be opened. Check that a mic is connected and that the system "
                          "allows apps to use it")
           + where + QStringLiteral(".");
}

QString AudioRecorderService::describeCaptureDevices(MicrophoneRecording& capture)
{
    QList<CaptureDevice> devices;
    // join() calls this while reporting a failed open; an exception from the listing becomes text
    // here, so it can't replace the RecorderException the user should get.
    try {
        devices = capture.captureDevices();
    } catch (...) {
        return QStringLiteral("device list unavailable: %1").arg(describeException(std::current_exception()));
    }
    if (devices.isEmpty())
        return QStringLiteral("NONE — no capture devices found");
    QStringList names;
    for (const CaptureDevice& device : devices)
        names.append(device.isDefault ? device.name + QStringLiteral(" (default)") : device.name);
    return names.join(QStringLiteral("; "));
}

int AudioRecorderService::holderCount() { return CaptureDeviceShare::holders(); }

QFuture<void> AudioRecorderService::detourSweep() { return process().sweep; }

void AudioRecorderService::resetProcessStateForTest()
{
    // Dropping the stored future doesn't stop a sweep that is already running; a test that started
    // one should wait on detourSweep() first.
    CaptureDeviceShare::resetForTest();
    process() = ProcessState{};
}
