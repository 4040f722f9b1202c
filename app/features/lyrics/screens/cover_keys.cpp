#include "features/lyrics/screens/cover_keys.h"

#include <QSet>

#include <algorithm>

std::vector<bool> coversAmong(const QStringList& keys, const RecordList<Song>& songs)
{
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QSet<qsizetype> lengths;
    for (const QString& k : keys)
        lengths.insert(k.size());
    const auto plain = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    QStringList covered;
    QString key;
    for (const auto& song : songs) {
        if (song->category != SongCategory::covers)
            continue;
        const QStringView artist = QStringView(song->artist).trimmed();
        const QStringView title = QStringView(song->title).trimmed();
        // Lower-casing plain ASCII keeps the length, so most covers are ruled out by it alone.
        const bool ascii = plain(artist) && plain(title);
        if (ascii && !lengths.contains(artist.size() + 1 + title.size()))
            continue;
        key.resize(0);
        key.append(artist);
        key.append(u'|');
        key.append(title);
        if (ascii) {
            for (QChar& c : key)
                if (c.unicode() >= u'A' && c.unicode() <= u'Z')
                    c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
        } else {
            key = key.toLower();
        }
        if (const auto at = std::lower_bound(sorted.cbegin(), sorted.cend(), key); at != sorted.cend() && *at == key)
            covered << key;
    }
    std::vector<bool> marks;
    marks.reserve(keys.size());
    for (const QString& k : keys)
        marks.push_back(covered.contains(k));
    return marks;
}
