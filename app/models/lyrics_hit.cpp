/*
 * Turns one search result into trimmed text for display, refusing anything but an object before a
 * key is read.
 */
#include "models/lyrics_hit.h"

LyricsHit LyricsHit::fromLrcLib(const Json& obj)
{
    using namespace jsonread;
    if (!obj.is_object())
        throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(obj)));
    LyricsHit hit;
    hit.plainLyrics = text(obj, "plainLyrics").trimmed();
    // A name of nothing but spaces is present, so it trims to an empty string.
    hit.artistName = text(obj, "artistName", QStringLiteral("Unknown artist")).trimmed();
    hit.trackName = text(obj, "trackName", QStringLiteral("Unknown title")).trimmed();
    if (const auto album = optText(obj, "albumName"))
        hit.albumName = album->trimmed();
    return hit;
}
