#pragma once

#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "kit/furniture/page_scope.h"

class Clock;
class LyricsController;
class LyricsHistory;
class NotesController;
class SetlistController;

// What the Lyrics tool's pages read of the application's scope. Each member has the name and
// signature of the application scope's accessor, so one implementation serves every area's scope;
// tests implement a small one over real stores.
class LyricsScope : public virtual PageScope
{
public:
    virtual LyricsController& lyrics() = 0;
    virtual LyricsHistory& lyricsHistory() = 0;
    virtual SetlistController& setlists() const = 0;
    virtual NotesController& notes() const = 0;
    virtual Clock& clock() const = 0;
    virtual LyricsEditorServices lyricsEditorServices() const = 0;
};
