#pragma once

#include "core/furniture/page_scope.h"

class AudioStorage;
class Clock;
class NotesController;
class PerformanceController;
class PracticeStats;
class SetlistController;

// What the studio's screens read of the application's scope. Each member has the name and
// signature of the application scope's accessor, so one implementation serves every area's scope;
// tests implement a small one over real stores.
class PracticeScope : public virtual PageScope
{
public:
    virtual PerformanceController& performances() const = 0;
    virtual PracticeStats& practiceStats() = 0;
    virtual NotesController& notes() const = 0;
    virtual SetlistController& setlists() const = 0;
    virtual AudioStorage& audioStorage() const = 0;
    virtual Clock& clock() const = 0;
};
