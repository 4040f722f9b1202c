#pragma once

#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "kit/furniture/page_scope.h"

class AudioStorage;
class Clock;
class LyricsHistory;
class PluginRegistry;
class StageSettings;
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
    virtual StageSettings& stageSettings() = 0;
    virtual LyricsHistory& lyricsHistory() = 0;
    virtual LyricsEditorServices lyricsEditorServices() const = 0;
    virtual PluginRegistry& registry() const = 0;
};
