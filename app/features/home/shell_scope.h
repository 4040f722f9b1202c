#pragma once

#include "kit/furniture/page_scope.h"

#include <qcoro/qcorotask.h>

class AnnouncementService;
class AppLifecycle;
class AudioStorage;
class AuthController;
class Clock;
class CloudSync;
class LocalBackup;
class NotesController;
class PerformanceController;
class PracticeStats;
class ProfileController;
class SetlistController;
class UpdateService;

// What Home and the root shell read of the application's scope. Each member has the name and
// signature of the application scope's accessor, so one implementation serves every area's scope;
// tests implement a small one over real stores.
class ShellScope : public virtual PageScope
{
public:
    virtual NotesController& notes() const = 0;
    virtual SetlistController& setlists() const = 0;
    virtual PerformanceController& performances() const = 0;
    virtual PracticeStats& practiceStats() = 0;
    virtual ProfileController& profileController() = 0;
    virtual AuthController& authController() const = 0;
    virtual Clock& clock() const = 0;
    virtual AppLifecycle& lifecycle() const = 0;
    virtual UpdateService& updates() = 0;
    virtual AnnouncementService& announcements() = 0;
    virtual CloudSync& cloudSync() = 0;
    virtual LocalBackup& localBackup() = 0;
    virtual AudioStorage& audioStorage() const = 0;
    // Completes when the gigs side has loaded; fails with that load's failure.
    virtual QCoro::Task<> whenSetlistsLoaded() = 0;
};
