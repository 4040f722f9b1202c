/*
 * Converts library songs to and from JSON, storing the category by name rather than by number, so
 * reordering the enum leaves stored songs intact. Song::fromJson is lenient about category and
 * lastPerformedAt, but uses the required readers for id and the two stamps, whose struct defaults
 * would otherwise pass for real values.
 */
#include "models/song.h"

QString songCategoryName(SongCategory category)
{
    switch (category) {
    case SongCategory::mySongs: return QStringLiteral("mySongs");
    case SongCategory::covers: return QStringLiteral("covers");
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new category lacks a case.
    return {};
}

// The match is exact, so "Covers" gives mySongs. A further category needs its own test here.
SongCategory songCategoryFromName(const QString& name)
{
    return name == songCategoryName(SongCategory::covers) ? SongCategory::covers : SongCategory::mySongs;
}

Song Song::fromJson(const Json& obj)
{
    using namespace jsonread;
    Song s;
    s.id = requiredText(obj, "id");
    s.title = text(obj, "title");
    s.artist = text(obj, "artist");
    // A shelf that cannot be read is not worth losing the song over.
    const Json* category = find(obj, "category");
    // The type is tested first because get_ref throws on a value that is not a string.
    s.category = category && category->is_string()
                     ? songCategoryFromName(QString::fromStdString(category->get_ref<const std::string&>()))
                     : SongCategory::mySongs;
    s.lyrics = text(obj, "lyrics");
    s.bpm = optInt(obj, "bpm");
    s.songKey = optText(obj, "songKey");
    s.scrollSpeed = optReal(obj, "scrollSpeed");
    s.transpose = integer(obj, "transpose", 0);
    s.durationSec = optInt(obj, "durationSec");
    s.sourceNoteId = optText(obj, "sourceNoteId");
    // Must be text when present, but text that does not parse only loses the stamp.
    if (const auto performed = optText(obj, "lastPerformedAt"))
        s.lastPerformedAt = LocalDateTime::parse(*performed);
    s.createdAt = requiredTimestamp(obj, "createdAt");
    s.updatedAt = requiredTimestamp(obj, "updatedAt");
    return s;
}

Json Song::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["title"] = jsonwrite::text(title);
    j["artist"] = jsonwrite::text(artist);
    j["category"] = jsonwrite::text(songCategoryName(category));
    j["lyrics"] = jsonwrite::text(lyrics);
    j["bpm"] = jsonwrite::opt(bpm);
    j["songKey"] = jsonwrite::optText(songKey);
    j["scrollSpeed"] = jsonwrite::opt(scrollSpeed);
    j["transpose"] = transpose;
    j["durationSec"] = jsonwrite::opt(durationSec);
    j["sourceNoteId"] = jsonwrite::optText(sourceNoteId);
    // Left out when unset, unlike bpm or songKey, whose keys are always written.
    if (lastPerformedAt)
        j["lastPerformedAt"] = jsonwrite::stamp(*lastPerformedAt);
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["updatedAt"] = jsonwrite::stamp(updatedAt);
    return j;
}

// Spaces and line breaks count as blank; a song with only a bpm or key set is still empty.
bool Song::isEmpty() const
{
    return title.trimmed().isEmpty() && artist.trimmed().isEmpty() && lyrics.trimmed().isEmpty();
}
