#pragma once

// Verse meter: cuts lyrics into verse blocks (sections opened by bracketed section headers, or
// stanzas separated by blank lines) and counts the syllables of each lyric line, so that a verse
// can be compared line by line with the first verse of its kind. Pure functions, any thread.

#include <QList>
#include <QString>

#include <optional>

// One counted lyric line: the syllable estimate of the line without its bracket tokens.
struct VerseLineMeter {
    int syllables = 0;

    bool operator==(const VerseLineMeter&) const = default;
};

// One block of lines. kind is the lower-case section word of its header ("verse",
// "pre-chorus") or "stanza"; label is the trimmed header content or "Stanza N"; ordinal counts
// the blocks of the same kind from 1; startOffset is the UTF-16 index of the header line, or of
// the first non-blank line of a stanza.
struct VerseBlock {
    QString kind;
    QString label;
    int ordinal = 0;
    qsizetype startOffset = -1;
    QList<VerseLineMeter> lines;

    bool operator==(const VerseBlock&) const = default;
};

// The blocks of the text in text order; lines are split at "\n" only.
QList<VerseBlock> verseBlocks(const QString& lyrics);

// The last block whose start is at or before the offset, or none.
std::optional<VerseBlock> blockAt(const QList<VerseBlock>& blocks, qsizetype offset);

// The block to compare with: the first block of the same kind with ordinal 1 and at least one
// line; none for a first block or when that block has no lines.
std::optional<VerseBlock> referenceFor(const QList<VerseBlock>& blocks, const VerseBlock& block);
