/*
 * Reads and writes saved lyrics and builds the key they are matched by. Only the id and the save
 * time are read as required; the chord version and cover stay optional, so unset remains distinct
 * from empty text.
 */
#include "models/favourite_lyrics.h"

FavouriteLyrics FavouriteLyrics::fromJson(const Json& obj)
{
    using namespace jsonread;
    FavouriteLyrics f;
    f.id = requiredText(obj, "id");
    f.artist = text(obj, "artist");
    f.title = text(obj, "title");
    f.lyrics = text(obj, "lyrics");
    f.chordPro = optText(obj, "chordPro");
    f.albumCoverUrl = optText(obj, "albumCoverUrl");
    f.savedAt = requiredTimestamp(obj, "savedAt");
    return f;
}

Json FavouriteLyrics::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["artist"] = jsonwrite::text(artist);
    j["title"] = jsonwrite::text(title);
    j["lyrics"] = jsonwrite::text(lyrics);
    j["chordPro"] = jsonwrite::optText(chordPro);
    j["albumCoverUrl"] = jsonwrite::optText(albumCoverUrl);
    j["savedAt"] = jsonwrite::stamp(savedAt);
    return j;
}

bool FavouriteLyrics::hasChords() const
{
    return chordPro && !chordPro->trimmed().isEmpty();
}

FavouriteLyrics FavouriteLyrics::copyWith(const QString& newChordPro) const
{
    FavouriteLyrics f = *this;
    // This sets the optional even for empty text, so the result has a chord version that
    // hasChords() still reports as none.
    f.chordPro = newChordPro;
    return f;
}

QString favouriteKey(const QString& artist, const QString& title)
{
    // For example, " Some Artist" and "My Song " give "some artist|my song". Spaces inside a name
    // are kept as they are.
    return artist.trimmed().toLower() + QLatin1Char('|') + title.trimmed().toLower();
}
