#pragma once

// Songs, setlists and a library lookup for the export and stage tests.

#include "features/setlist/setlist_figures.h"

#include <QHash>

#include <gtest/gtest.h>

#include <string>

namespace exporttest {

inline std::string str(const QString& s) { return s.toStdString(); }
inline std::string str(const std::optional<QString>& s) { return s ? s->toStdString() : "(none)"; }

inline LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *LocalDateTime::fromFields({.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
}

inline SetlistItem songRow(const QString& id, const QString& cue = {}) { return SetlistItem{.songId = id, .cue = cue}; }
inline SetlistItem noteRow(const QString& text) { return SetlistItem{.note = text}; }

// A library to look songs up in, by id.
class Library
{
public:
    Library() = default;
    Library(std::initializer_list<Song> songs)
    {
        for (const Song& s : songs)
            add(s);
    }
    void add(const Song& song) { m_songs.insert(song.id, std::make_shared<const Song>(song)); }
    SongLookup lookup() const
    {
        return [songs = m_songs](const QString& id) { return songs.value(id); };
    }

private:
    QHash<QString, std::shared_ptr<const Song>> m_songs;
};

// The "friday" gig: a cover with key, transpose, BPM and length and a cue, a 15-minute break,
// a row whose song is gone, and an own song whose key comes from its first chord.
inline Song hallelujahRoad()
{
    return Song{.category = SongCategory::covers,
                .id = QStringLiteral("s1"),
                .title = QStringLiteral("Hallelujah Road"),
                .artist = QStringLiteral("The Fakes"),
                .lyrics = QStringLiteral("[Verse 1]\n[G]Walking down the [C]road\n\n[Chorus]\nHalle[D]lujah"),
                .bpm = 96,
                .songKey = QStringLiteral("G"),
                .transpose = 2,
                .durationSec = 185,
                .createdAt = at(2026, 1, 10),
                .updatedAt = at(2026, 1, 10)};
}

inline Song blue()
{
    return Song{.id = QStringLiteral("s2"),
                .title = QStringLiteral("Blue"),
                .lyrics = QStringLiteral("[Am]la la"),
                .bpm = 72,
                .createdAt = at(2026, 1, 11),
                .updatedAt = at(2026, 1, 11)};
}

inline Setlist friday()
{
    return Setlist{.name = QStringLiteral("Friday"),
                   .id = QStringLiteral("g1"),
                   .date = at(2026, 3, 14),
                   .targetMinutes = 45,
                   .items = {songRow(QStringLiteral("s1"), QStringLiteral("Capo 2")), noteRow(QStringLiteral("Break 15 min")),
                             songRow(QStringLiteral("gone")), SetlistItem{.songId = QStringLiteral("s2"), .played = true}},
                   .createdAt = at(2026, 2, 1, 18)};
}

inline Library fridayLibrary() { return Library{hallelujahRoad(), blue()}; }

} // namespace exporttest
