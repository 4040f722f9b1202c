#include "features/lyrics/screens/cover_keys.h"

#include <algorithm>

std::vector<bool> coversAmong(const QStringList& keys, const RecordList<Song>& songs)
{
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QStringList covered;
    QString key;
    for (const auto& song : songs) {
        if (song->category != SongCategory::covers)
            continue;
        // favouriteKey's value, lower-cased in place while it is plain ASCII.
        key.resize(0);
        key.append(QStringView(song->artist).trimmed());
        key.append(u'|');
        key.append(QStringView(song->title).trimmed());
        bool ascii = true;
        for (QChar& c : key) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                ascii = false;
                break;
            }
            if (u >= u'A' && u <= u'Z')
                c = QChar(char16_t(u + (u'a' - u'A')));
        }
        if (!ascii)
            key = key.toLower();
        if (const auto at = std::lower_bound(sorted.cbegin(), sorted.cend(), key); at != sorted.cend() && *at == key)
            covered << key;
    }
    std::vector<bool> marks;
    marks.reserve(keys.size());
    for (const QString& k : keys)
        marks.push_back(covered.contains(k));
    return marks;
}
