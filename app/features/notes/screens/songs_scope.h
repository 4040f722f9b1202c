#pragma once

#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "kit/furniture/page_scope.h"

#include <memory>

class AudioStorage;
class Clock;
class LyricsHistory;
class NotesController;
class PerformanceController;
class SetlistController;
class Sharing;

// What the Songs space's screens read of the application's scope. Each member has the name and
// signature of the application scope's accessor, so one implementation serves every area's scope;
// tests implement a small one over real stores.
class SongsScope : public virtual PageScope
{
public:
    virtual NotesController& notes() const = 0;
    virtual SetlistController& setlists() const = 0;
    virtual PerformanceController& performances() const = 0;
    virtual AudioStorage& audioStorage() const = 0;
    virtual Clock& clock() const = 0;
    virtual std::shared_ptr<Sharing> sharing() const = 0;
    virtual LyricsHistory& lyricsHistory() = 0;
    virtual LyricsEditorServices lyricsEditorServices() const = 0;
};
