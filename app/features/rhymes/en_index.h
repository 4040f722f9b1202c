#pragma once

// The English rhyme index: groups of words that share a rhyme sound, read from the English list
// (lines "<sound>|<words>"). Internal to the rhyme engine; the tests and the benchmark include it.

#include "features/rhymes/rhyme_dictionary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// All members fixed after parsing.
struct EnIndex {
    // The groups in file order; a group's number is its position.
    QList<QStringList> groups;
    // Each group's key (its sound up to the first space), same positions.
    QStringList groupKeys;
    // Each listed word to its group; a word in several groups maps to the last of them.
    QHash<QString, int> groupOfWord;
    // Each key to its groups' numbers in file order.
    QHash<QString, QList<int>> groupsOfKey;

    // Rhymes of a word already trimmed and lower case; the empty result when it is not listed.
    RhymeResult find(const QString& word) const;
};

// Builds the index of the English list's text; lines that are empty, start with "#" or hold no
// "|" are skipped.
EnIndex parseEn(const QString& text);
