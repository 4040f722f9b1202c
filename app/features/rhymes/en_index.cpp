/*
 * Builds an index of rhyme groups from lines of the form sound|words and looks words up in it.
 * Words of the same group are perfect rhymes; groups that share the sound's first part give near
 * rhymes. A group's number is its position in groups and in groupKeys, so parseEn adds to both
 * once per accepted line.
 */
#include "features/rhymes/en_index.h"

#include <QSet>
#include <QStringView>

namespace {
constexpr qsizetype kPerfectCap = 120;
constexpr qsizetype kNearCap = 60;
} // namespace

EnIndex parseEn(const QString& text)
{
    EnIndex index;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.isEmpty() || line.front() == u'#')
            continue;
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        const QStringView sound = line.left(bar);
        const qsizetype space = sound.indexOf(u' ');
        // For a sound "AY1 T" the key is "AY1"; a sound without a space is its own key.
        const QString key = (space < 0 ? sound : sound.left(space)).toString();
        const int number = int(index.groups.size());

        QStringList words;
        for (QStringView w : line.mid(bar + 1).trimmed().split(u' '))
            words.append(w.toString());
        // A word found on two lines is looked up in the later group.
        for (const QString& w : words)
            index.groupOfWord.insert(w, number);
        index.groupsOfKey[key].append(number);
        index.groupKeys.append(key);
        index.groups.append(std::move(words));
    }
    return index;
}

RhymeResult EnIndex::find(const QString& word) const
{
    const auto it = groupOfWord.constFind(word);
    if (it == groupOfWord.cend())
        return RhymeResult::empty();
    const int own = it.value();
    const QStringList& ownWords = groups[own];

    QStringList perfect;
    // Singable words come first. The cap's break leaves only the inner loop, and the second pass
    // then stops at once.
    for (bool singable : {true, false}) {
        for (const QString& w : ownWords) {
            if (perfect.size() == kPerfectCap)
                break;
            if (w != word && isSingable(w) == singable)
                perfect.append(w);
        }
    }

    QSet<QString> used(perfect.cbegin(), perfect.cend());
    used.insert(word);
    QList<int> others = groupsOfKey.value(groupKeys[own]);
    others.removeAll(own);

    QStringList near;
    auto take = [&](const QString& w) {
        if (used.contains(w))
            return;
        used.insert(w);
        near.append(w);
    };
    for (int g : others) {
        for (const QString& w : groups[g]) {
            if (isSingable(w))
                take(w);
            if (near.size() == kNearCap)
                return RhymeResult(std::move(perfect), std::move(near));
        }
    }
    // Fills up whether singable or not: groups a b c and d e give a, d, b, e, minus those already
    // used.
    for (qsizetype position : {0, 1}) {
        for (int g : others) {
            if (position < groups[g].size())
                take(groups[g][position]);
            if (near.size() == kNearCap)
                return RhymeResult(std::move(perfect), std::move(near));
        }
    }
    return RhymeResult(std::move(perfect), std::move(near));
}
