#pragma once

// The Loop Lab's song structure editors: section cards, the chord picker sheet of the selected
// section, adding a section, the section sheet (name, repeats, layers, move, duplicate, delete)
// and deleting with undo.

#include "features/tools/screens/loop_lab_editing.h"
#include "features/tools/screens/loop_lab_state.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// The names offered for a section, in order.
const QStringList& loopSectionNames();

// One card of the section strip: name (cut with an ellipsis), its bars or "no chords", and the
// D B K layer letters. Tap selects, press-and-hold or the context-menu click edits.
QWidget* makeSectionCard(int index, const LoopSection& section, int bars, bool selected, bool drumsOn, bool bassOn,
    bool padOn, std::function<void()> onTap, std::function<void()> onLongPress);
QWidget* makeAddSectionCard(std::function<void()> onTap);

// The selected section's chords, chip by chip.
QCoro::Task<> editChordsByPicker(LoopLabEditing edit);
QCoro::Task<> addLoopSection(LoopLabEditing edit);
QCoro::Task<> editLoopSection(LoopLabEditing edit, int index);
// Refuses the last section and an index outside the list; offers "Undo".
void deleteLoopSection(LoopLabEditing edit, int index);
// The chord picker sheet's list: white-space separated pieces, commas kept.
QStringList chordPieces(const QString& chords);
