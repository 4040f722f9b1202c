/*
 * Turns bursts of library changes into single cloud uploads. Each change restarts one clock timer,
 * whose id in m_timer is the only pending state, with 0 meaning none. Either the timer or the app
 * going inactive starts uploadNow(), which asks the target for permission, uploads and then stamps
 * the time.
 */
#include "app/library_change_listener.h"

#include "app/auto_upload_target.h"
#include "core/app_lifecycle.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "services/auth/auth_controller.h"

const QString LibraryChangeListener::kLastLocalChangeAt = QStringLiteral("cloud.lastLocalChangeAt");
const QString LibraryChangeListener::kLastUploadAt = QStringLiteral("cloud.lastUploadAt");
const QString LibraryChangeListener::kAutoBackup = QStringLiteral("cloud.autoBackup");

LibraryChangeListener::LibraryChangeListener(Preferences& preferences, AuthController& auth,
    AutoUploadTarget& target, AppLifecycle& lifecycle, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_auth(auth)
    , m_target(target)
    , m_lifecycle(lifecycle)
    , m_clock(clock)
{
}

// The timer's callback captures this, so it must not fire after the listener is gone.
LibraryChangeListener::~LibraryChangeListener() { cancelTimer(); }

void LibraryChangeListener::attach(NotesController& notes, SetlistController& setlists,
    PerformanceController& performances)
{
    // Call attach() once: Qt would connect the same signals again, and each change would be
    // handled twice.
    connect(&notes, &NotesController::libraryChanged, this, &LibraryChangeListener::onLibraryChanged);
    connect(&setlists, &SetlistController::libraryChanged, this, &LibraryChangeListener::onLibraryChanged);
    connect(&performances, &PerformanceController::libraryChanged, this, &LibraryChangeListener::onLibraryChanged);
    connect(&m_lifecycle, &AppLifecycle::inactive, this, &LibraryChangeListener::onInactive);
}

void LibraryChangeListener::cancelTimer()
{
    if (m_timer != 0)
        m_clock.cancelTimer(std::exchange(m_timer, 0));
}

void LibraryChangeListener::onLibraryChanged()
{
    // Leaves before the stamp, so changes signalled during a restore do not count as local ones.
    if (m_target.restoring())
        return;
    // Stamped before the account and setting checks, so a change is recorded even when no upload
    // follows.
    fireAndForget(m_preferences.setString(kLastLocalChangeAt, m_clock.now().toIsoString()));
    if (!m_auth.user())
        return;
    if (m_preferences.getBool(kAutoBackup) == false)
        return;
    // Changes at 0 s, 5 s and 12 s give one upload at 32 s, 20 s after the last.
    cancelTimer();
    m_timer = m_clock.startTimer(kUploadDelayMs, [this]() {
        // Cleared first, so a later change or inactive event does not treat the fired timer as
        // pending.
        m_timer = 0;
        fireAndForget(uploadNow());
    });
}

void LibraryChangeListener::onInactive()
{
    if (m_timer == 0)
        return;
    // Without this the timer would still fire and upload a second time.
    cancelTimer();
    fireAndForget(uploadNow());
}

QCoro::Task<> LibraryChangeListener::uploadNow()
{
    // Read again because the user may have signed out during the delay. The shared pointer keeps
    // the account alive across the waits.
    const std::shared_ptr<AccountUser> user = m_auth.user();
    if (!user)
        co_return;
    // The target, preferences and clock outlive the listener; after the first wait only they are used.
    AutoUploadTarget& target = m_target;
    Preferences& preferences = m_preferences;
    Clock& clock = m_clock;
    try {
        QCoro::Task<bool> asking = target.safeToAutoUpload(user);
        const bool safe = co_await std::move(asking);
        if (!safe)
            co_return;
        QCoro::Task<> uploading = target.upload(user);
        co_await std::move(uploading);
        // Reached only after the upload succeeds; a refusal or failure leaves the previous time in
        // place.
        QCoro::Task<> stamping = preferences.setString(kLastUploadAt, clock.now().toIsoString());
        co_await std::move(stamping);
    } catch (...) {
        AppLog::log(QStringLiteral("cloud"),
            QStringLiteral("auto-backup failed: %1").arg(describeException(std::current_exception())));
    }
}
