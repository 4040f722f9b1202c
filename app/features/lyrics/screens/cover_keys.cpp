#include "features/lyrics/screens/cover_keys.h"

#include "models/favourite_lyrics.h"

#include <QSet>

#include <optional>

namespace {

constexpr quint64 kFnvBasis = 14695981039346656037ull;
constexpr quint64 kFnvPrime = 1099511628211ull;

char16_t asciiLower(char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u; }

quint64 hashed(quint64 hash, QStringView text)
{
    for (QChar c : text)
        hash = (hash ^ asciiLower(c.unicode())) * kFnvPrime;
    return hash;
}

// The hash of favouriteKey(artist, title) as hashed() gives it for the key itself, worked out
// without building the key; none when the names are not plain ASCII, whose lower case is not
// one character for one.
std::optional<quint64> plainKeyHash(QStringView artist, QStringView title)
{
    for (QStringView part : {artist, title})
        for (QChar c : part)
            if (c.unicode() >= 0x80)
                return std::nullopt;
    return hashed((hashed(kFnvBasis, artist) ^ u'|') * kFnvPrime, title);
}

} // namespace

std::vector<bool> coversAmong(const QStringList& keys, const RecordList<Song>& songs)
{
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    QSet<quint64> wantedHashes;
    for (const QString& key : keys)
        wantedHashes.insert(hashed(kFnvBasis, key));
    QSet<QString> covered;
    for (const auto& song : songs) {
        if (song->category != SongCategory::covers)
            continue;
        // Most covers are ruled out by the hash alone; the rest are compared by their key.
        const std::optional<quint64> hash
            = plainKeyHash(QStringView(song->artist).trimmed(), QStringView(song->title).trimmed());
        if (hash && !wantedHashes.contains(*hash))
            continue;
        const QString key = favouriteKey(song->artist, song->title);
        if (wanted.contains(key))
            covered.insert(key);
    }
    std::vector<bool> marks;
    marks.reserve(keys.size());
    for (const QString& key : keys)
        marks.push_back(covered.contains(key));
    return marks;
}
