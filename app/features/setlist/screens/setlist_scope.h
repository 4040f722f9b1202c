#pragma once

#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "kit/furniture/page_scope.h"

#include <memory>

class AppLifecycle;
class AudioStorage;
class Clock;
class LyricsController;
class LyricsHistory;
class NotesController;
class PluginRegistry;
class SetlistController;
class Sharing;
class ShowClock;
class StageSettings;

// What the gigs side's screens read of the application's scope. Each member has the name and
// signature of the application scope's accessor, so one implementation serves every area's scope;
// tests implement a small one over real stores.
class SetlistScope : public virtual PageScope
{
public:
    virtual SetlistController& setlists() const = 0;
    virtual NotesController& notes() const = 0;
    virtual StageSettings& stageSettings() = 0;
    virtual ShowClock& showClock() = 0;
    virtual LyricsController& lyrics() = 0;
    virtual LyricsHistory& lyricsHistory() = 0;
    virtual AudioStorage& audioStorage() const = 0;
    virtual Clock& clock() const = 0;
    virtual AppLifecycle& lifecycle() const = 0;
    virtual std::shared_ptr<Sharing> sharing() const = 0;
    virtual LyricsEditorServices lyricsEditorServices() const = 0;
    virtual PluginRegistry& registry() const = 0;
};
