#pragma once

// Turns the Debian word-list sources into the rhyme engine's lists: the English rhyme groups from
// the festival pronouncing dictionary filtered by the American word list, and the one-entry-a-line
// lists of the other languages. Pure: bytes in, lines out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct EnRhymeList {
    // "<sound>|<words>" lines, groups in byte order of their sound.
    QList<QByteArray> lines;
    qsizetype entries = 0;
    qsizetype groups = 0;
    qsizetype keys = 0;
    // Source lines that are neither the header nor a pronunciation.
    qsizetype malformed = 0;
};

// cmudict: lines ("word" pos (((phones) stress) …)); words: one word a line.
EnRhymeList buildEnRhymes(const QByteArray& cmudict, const QByteArray& words);

enum class SourceEncoding { utf8, iso8859_7 };

struct WordListRules {
    SourceEncoding encoding = SourceEncoding::utf8;
    // Hunspell dictionary: the first line is the entry count, "/" starts the affix flags.
    bool hunspell = false;
    // German: an initial capital is kept (nouns); a later capital drops the entry.
    bool initialCapitalAllowed = false;
};

struct WordList {
    QStringList entries;
    qsizetype filtered = 0;
    qsizetype duplicates = 0;
    // Lines that cannot be decoded from the source encoding.
    qsizetype malformed = 0;
};

// Keeps entries made of letters only (a hyphen between letters allowed) without a capital, each
// once, in source order.
WordList buildWordList(const QByteArray& source, const WordListRules& rules);
