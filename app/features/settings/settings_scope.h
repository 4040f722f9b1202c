#pragma once

#include "kit/furniture/page_scope.h"

#include <memory>

class AuthController;
class Clock;
class CloudSync;
class LocalBackup;
class NotesController;
class PerformanceController;
class PluginRegistry;
class ProfileController;
class SetlistController;
class Sharing;
class TrashStore;
class UpdateService;

// What the settings pages read of the application's scope. Each member has the name and
// signature of the application scope's accessor; tests implement a small one over real stores.
class SettingsScope : public virtual PageScope
{
public:
    virtual AuthController& authController() const = 0;
    virtual ProfileController& profileController() = 0;
    virtual TrashStore& trash() const = 0;
    virtual NotesController& notes() const = 0;
    virtual SetlistController& setlists() const = 0;
    virtual PerformanceController& performances() const = 0;
    virtual CloudSync& cloudSync() = 0;
    virtual LocalBackup& localBackup() = 0;
    virtual UpdateService& updates() = 0;
    virtual Clock& clock() const = 0;
    // The "sharing" facility; nullptr when none is registered.
    virtual std::shared_ptr<Sharing> sharing() const = 0;
    // "URL launching", "microphone recording" and "speech to text".
    virtual PluginRegistry& registry() const = 0;
};
