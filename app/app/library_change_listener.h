#pragma once

#include "core/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class AppLifecycle;
class AuthController;
class AutoUploadTarget;
class NotesController;
class PerformanceController;
class Preferences;
class SetlistController;

// Drives the automatic cloud upload from library changes: each change stamps
// cloud.lastLocalChangeAt and, for a signed-in user with automatic backup on, (re)arms one
// upload 20 s after the last change of a burst; the app going inactive with an upload pending
// uploads at once. Nothing happens while a restore replaces the library.
class LibraryChangeListener : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kUploadDelayMs = 20000;
    static const QString kLastLocalChangeAt; // "cloud.lastLocalChangeAt"
    static const QString kLastUploadAt;      // "cloud.lastUploadAt"
    static const QString kAutoBackup;        // "cloud.autoBackup"

    LibraryChangeListener(Preferences& preferences, AuthController& auth, AutoUploadTarget& target,
        AppLifecycle& lifecycle, Clock& clock, QObject* parent = nullptr);
    ~LibraryChangeListener() override;

    // Follows the three controllers' library changes and the lifecycle's inactive events.
    void attach(NotesController& notes, SetlistController& setlists, PerformanceController& performances);

    void onLibraryChanged();
    // The upload itself; a failure is logged under "cloud", never thrown.
    QCoro::Task<> uploadNow();

    // An upload timer is armed and has not fired.
    bool uploadPending() const { return m_timer != 0; }

private:
    void onInactive();
    void cancelTimer();

    Preferences& m_preferences;
    AuthController& m_auth;
    AutoUploadTarget& m_target;
    AppLifecycle& m_lifecycle;
    Clock& m_clock;
    Clock::TimerId m_timer = 0;
};
