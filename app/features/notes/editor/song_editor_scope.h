#pragma once

#include "features/notes/lyrics_editor/lyrics_editor_services.h"
#include "features/notes/ui/songs_scope.h"

class PluginRegistry;

// What the song editor reads beyond the Songs space: the platform facilities (the microphone and
// the playback engine of its recordings) and what its lyrics editor needs. The members have the
// application scope's signatures.
class SongEditorScope : public virtual SongsScope
{
public:
    virtual PluginRegistry& registry() const = 0;
    virtual LyricsEditorServices lyricsEditorServices() const = 0;
};
