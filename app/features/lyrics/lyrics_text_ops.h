#pragma once

// The lyrics text operations that every lyrics editor shares: inserting and replacing chord
// tokens, numbering and inserting section headers, the chords of a song, the padding of an
// inserted word, and the runs that the field highlights. Each operation that changes a
// controller writes its value once (twice when headers are renumbered), with a collapsed caret;
// nothing throws.

#include "features/lyrics/chord_highlight_controller.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// A change of length made by one edit: at = the offset in the text before the edit (the end of
// a replaced header), delta = new length minus old length.
struct TextShift {
    qsizetype at = 0;
    qsizetype delta = 0;

    bool operator==(const TextShift&) const = default;
};

// One bracket run of the field ("[", no "]" or line feed, "]"; "[]" too), chords and section
// headers alike.
struct HighlightRun {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const HighlightRun&) const = default;
};

// Inserts "[" chord "]" at the offset clamped to the text; caret after the token.
void insertChordAt(ChordHighlightController& controller, qsizetype offset, const QString& chord);

// Inserts "[" chord "]" at the start of the word at the caret (the text end without a caret) and
// moves the caret to where the next word starts.
void insertChordAtCursor(ChordHighlightController& controller, const QString& chord);

// Replaces the index-th chord token (in text order; other bracket tokens are not counted) by
// "[" chord "]", caret after it; an index out of range changes nothing.
void replaceNthChord(ChordHighlightController& controller, qsizetype index, const QString& chord);

// The distinct chords of the text (trimmed token content), latest last use first, at most max.
QStringList songChordsIn(const QString& lyrics, qsizetype max = 8);

// Numbers the label, renumbers bare headers of it when needed and inserts the header line at
// the caret, after a blank line.
void insertSectionAtCursor(ChordHighlightController& controller, const QString& label);

// The header label to insert for a section name: "Verse 1" for a first verse, the name alone
// for other first sections, else the next number.
QString nextSectionLabel(const QString& text, const QString& label);

// Numbers every bracket header of the label ("[Label 1]", "[Label 2]", …) when none of them
// carries a number: the shifts (last header first) and the new text.
std::pair<QList<TextShift>, QString> numberBareSections(const QString& text, const QString& label);

// "" when there is no neighbouring character or it is a space, line feed or tab, else " ".
QString needsPad(std::optional<QChar> previousChar);

// The bracket runs to highlight, in text order.
QList<HighlightRun> chordHighlightRuns(QStringView text);
