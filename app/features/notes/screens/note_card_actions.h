#pragma once

#include "features/notes/screens/note_card.h"

#include <QPointer>

class SongsScope;

// The album and tag pages' card of one song: tap opens the editor; Delete (no question, with
// Undo), pin, Duplicate ("Song duplicated") and, with withMove, "Move to album".
NoteCard* makeNoteCard(QWidget* page, SongsScope& scope, const std::shared_ptr<Note>& note, bool withMove,
    std::optional<QString> albumLabel);
