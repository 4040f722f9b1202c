#pragma once

#include "features/notes/screens/songs_scope.h"

class PluginRegistry;

// What the song editor reads beyond the Songs space: the platform facilities (the microphone and
// the playback engine of its recordings). The member has the application scope's signature.
class SongEditorScope : public virtual SongsScope
{
public:
    virtual PluginRegistry& registry() const = 0;
};
