#pragma once

#include "models/note.h"
#include "models/song.h"

#include <qcoro/qcorotask.h>

#include <memory>

class SetlistController;

// The library song that mirrors a Songs-space note, found (the own song linked to the note, else
// the first unlinked own song of the same trimmed, lower-cased title) or made, updated from the
// note and saved through the controller; answers the held record.
QCoro::Task<std::shared_ptr<Song>> liveSongForNote(SetlistController& controller, Note note);
