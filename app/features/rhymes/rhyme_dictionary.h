#pragma once

// The rhyme result type and the built-in English rhyme dictionary: 149 families, the English
// fallback of the rhyme engine, also usable on its own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Rhymes and near rhymes of one word, best first. Copies share their lists.
class RhymeResult
{
public:
    RhymeResult() = default;
    RhymeResult(QStringList perfect, QStringList near)
        : m_perfect(std::move(perfect)), m_near(std::move(near))
    {
    }

    // The one shared empty result.
    static const RhymeResult& empty();

    const QStringList& perfect() const { return m_perfect; }
    // Never holds the query word.
    const QStringList& near() const { return m_near; }
    bool isEmpty() const { return m_perfect.isEmpty() && m_near.isEmpty(); }

    bool operator==(const RhymeResult&) const = default;

private:
    QStringList m_perfect;
    QStringList m_near;
};

// One family of the dictionary. sound is a short id, some with a "+" part ("ay+shun");
// endings place a word the dictionary does not hold.
struct RhymeFamily {
    QString sound;
    QStringList endings;
    QStringList words;
};

// The 149 families in their fixed order (ties are broken by it).
const QList<RhymeFamily>& rhymeFamilies();

// Every word of the dictionary; the English search puts these first. Built once.
bool isSingable(const QString& word);

// The dictionary's rhymes of word (trimmed and lower-cased here); the empty result when no
// family holds or ends like it.
RhymeResult findRhymes(QStringView word);
