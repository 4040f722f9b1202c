#pragma once

// Rhyme indexes of the one-entry-a-line word lists (es it pt de tr, and Greek): every entry filed
// under its perfect and near key. Internal to the rhyme engine; the tests and the benchmark
// include it.

#include "features/rhymes/rhyme_dictionary.h"
#include "features/rhymes/rhyme_keys.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Keys mapped to lists of entry numbers, each list in file order. Stored as one array of entry
// numbers grouped by key, so a list costs no allocation of its own.
class KeyLists
{
public:
    // The entries filed under key; empty for an unknown key.
    std::span<const std::uint32_t> find(std::u16string_view key) const;
    qsizetype keyCount() const { return qsizetype(m_idOfKey.size()); }

private:
    friend class KeyListsBuilder;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    std::unordered_map<std::u16string, std::uint32_t, Hash, std::equal_to<>> m_idOfKey;
    // Entries of key id k: m_entries[m_start[k] .. m_start[k + 1]).
    std::vector<std::uint32_t> m_start;
    std::vector<std::uint32_t> m_entries;
};

// The entries of one word list, kept as written in the list's own text (one copy), with their
// two key lists.
class WordIndex
{
public:
    // Builds the index of a list's text: lines trimmed, empty and "#" lines skipped, entries
    // without keys skipped. keys computes an entry's keys into the workspace.
    using KeyFunction = std::function<bool(KeyWorkspace&, QStringView)>;
    WordIndex(QString text, const KeyFunction& keys);
    WordIndex() = default;

    qsizetype entryCount() const { return qsizetype(m_offset.size()); }
    QStringView entry(qsizetype i) const { return QStringView(m_text).mid(m_offset[size_t(i)], m_length[size_t(i)]); }
    const KeyLists& perfectIndex() const { return m_perfect; }
    const KeyLists& nearIndex() const { return m_near; }

    // The result for a word (trimmed, lower case) whose keys are perfect and near. An entry whose
    // lower-case form is the word counts as the word itself.
    RhymeResult search(QStringView word, std::u16string_view perfect, std::u16string_view near) const;

private:
    QString m_text;
    std::vector<std::uint32_t> m_offset;
    std::vector<std::uint32_t> m_length;
    KeyLists m_perfect;
    KeyLists m_near;
};

// What the worker receives for a Latin-script list: language code and the list's text.
struct LatinParseJob {
    QString code;
    QString text;
};

struct LatinIndex {
    const LatinSpec* rules = nullptr;
    WordIndex words;

    // word already trimmed and lower case.
    RhymeResult find(QStringView word) const;
};

struct ElIndex {
    WordIndex words;

    RhymeResult find(QStringView word) const;
};

// Throws std::invalid_argument for a code without rules.
LatinIndex parseLatin(LatinParseJob job);
ElIndex parseEl(QString text);
