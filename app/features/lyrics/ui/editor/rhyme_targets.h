#pragma once

#include "features/lyrics/chord_highlight_controller.h"

#include <QStringList>

// The words a new line might rhyme with: the end words of the lines above the caret, nearest
// first, then the word just typed on the caret's line; at most four, no "a", no repeats (case
// ignored). Chord and header brackets are no words.
QStringList rhymeTargets(const QString& text, TextSelection selection);

// Puts word in place of the selection (at the end without a caret), padded with a space on each
// side where a neighbour needs one, caret right after the word; one write.
void insertRhyme(ChordHighlightController& controller, const QString& word);
