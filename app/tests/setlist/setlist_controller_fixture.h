/*
 * Gives the setlist controller tests short builders for songs, setlists and rows, text forms for
 * comparing them, and a base class that wires up a controller. The builders use fixed dates, so
 * records come out equal on every run. A test either fills the stores itself and calls make(), or
 * calls loaded(), which replaces the stores and awaits the load. The trash works on real files in
 * the temporary data folder, while songs and setlists stay in memory.
 */
#pragma once

#include "features/setlist/setlist_controller.h"

#include "core/clock.h"
#include "data/trash_store.h"
#include "support/await.h"
#include "support/scripted_repository.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace setlisttest {

inline std::string str(const QString& s) { return s.toStdString(); }

// Noon of a day in March 2026, local time.
inline LocalDateTime day(int d, int minute = 0)
{
    // The result is dereferenced unchecked, so d and minute must form a real date and time.
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = d, .hour = 12, .minute = minute});
}

// Both times are day 1 while the fixture's clock stands at day 10, so an unwanted change of
// updatedAt can be seen.
inline Song song(const QString& id, const QString& title = {}, SongCategory category = SongCategory::mySongs,
                 const QString& artist = {})
{
    return Song{.category = category,
                .id = id,
                .title = title,
                .artist = artist,
                .createdAt = day(1),
                .updatedAt = day(1)};
}

inline Song cover(const QString& id, const QString& title = {}, const QString& artist = {})
{
    return song(id, title, SongCategory::covers, artist);
}

inline SetlistItem songRow(const QString& id, bool played = false, const QString& cue = {})
{
    return SetlistItem{.songId = id, .played = played, .cue = cue};
}

inline SetlistItem noteRow(const QString& text) { return SetlistItem{.note = text}; }

inline Setlist gig(const QString& id, const QString& name, QList<SetlistItem> rows = {}, int created = 1)
{
    return Setlist{.name = name, .id = id, .items = std::move(rows), .createdAt = day(created)};
}

inline Setlist reusable(const QString& id, const QString& name, QList<SetlistItem> rows = {}, int created = 1)
{
    Setlist s = gig(id, name, std::move(rows), created);
    s.isTemplate = true;
    return s;
}

// The id is derived from the file name, so two recordings with the same file name also share their
// id.
inline AudioAttachment recording(const QString& fileName, const QString& label = {})
{
    return AudioAttachment{
        .id = QStringLiteral("rec-") + fileName, .createdAt = day(1), .fileName = fileName, .label = label};
}

// Rows as short text: "s1" a song row, "s1+" played, "s1{cue}" with a cue, "[text]" a note row.
inline QString rowsOf(const Setlist& setlist)
{
    QStringList out;
    for (const SetlistItem& row : setlist.items) {
        // The note wins over the song id: a row holding both prints as a note, such as
        // "[Walk-on]". A row with neither prints "?".
        QString r = row.note ? QStringLiteral("[%1]").arg(*row.note) : row.songId.value_or(QStringLiteral("?"));
        if (row.played)
            r += QLatin1Char('+');
        if (!row.cue.isEmpty())
            r += QStringLiteral("{%1}").arg(row.cue);
        out.append(r);
    }
    return out.join(QLatin1Char(' '));
}

// Takes lists of records as well as lists of pointers to them; the requires test picks the arrow
// or the dot at compile time.
template<class T>
QStringList idsOf(const QList<T>& records)
{
    QStringList ids;
    for (const auto& r : records) {
        if constexpr (requires { r->id; })
            ids.append(r->id);
        else
            ids.append(r.id);
    }
    return ids;
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, since opening a file for writing does not make them.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A controller over in-memory stores that record every save, the real trash of a temporary
// data folder and a clock that stands still unless moved.
class SetlistTest : public TempHomeTest
{
protected:
    // Keeps the stores as they are, so records and load failures set up beforehand are there for
    // the new controller. Nothing is loaded yet.
    SetlistController& make()
    {
        controller = std::make_unique<SetlistController>(songStore, setlistStore, trash, clock);
        return *controller;
    }
    // Made over fresh stores holding these records, and loaded.
    SetlistController& loaded(QList<Song> songs = {}, QList<Setlist> setlists = {})
    {
        // The old controller goes first, so none is left over the stores while they are replaced.
        controller.reset();
        songStore = ScriptedRepository<Song>(std::move(songs));
        setlistStore = ScriptedRepository<Setlist>(std::move(setlists));
        make();
        await(controller->load());
        return *controller;
    }
    QString data() const { return home.dataDir(); }
    QString trashFile(const QString& id) const
    {
        return data() + QStringLiteral("/trash/") + id + QStringLiteral(".json");
    }
    // Gives a null Json when there is no entry. Parsing starts only with bytes at hand, because
    // parsing empty input would throw.
    Json trashEntry(const QString& id) const
    {
        const QByteArray bytes = readFile(trashFile(id));
        return bytes.isEmpty() ? Json() : Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    }
    // A plain file where the trash folder belongs: no entry can be written.
    void blockTrash() { writeFile(data() + QStringLiteral("/trash"), "not a folder"); }

    // The order of these members matters. The trash is built from the clock, so the clock comes
    // first, and the controller comes last so that it is destroyed before the stores, trash and
    // clock it was made with.
    ManualClock clock{day(10)};
    TrashStore trash{data(), clock};
    ScriptedRepository<Song> songStore;
    ScriptedRepository<Setlist> setlistStore;
    std::unique_ptr<SetlistController> controller;
};

} // namespace setlisttest
