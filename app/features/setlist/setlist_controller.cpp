/*
 * Holds the songs and setlists in memory as shared records, answers queries on them and applies
 * edits. A typical edit finds the held record by id, changes it, notifies listeners and then asks
 * for a save of the whole list. Songs and setlists are saved through separate serial queues.
 * Before the first load has succeeded no list is written: edits stay in memory and raise a
 * deferred flag, and that load merges them with the files and writes them. Deletions take the
 * record out of memory first, then put it in the trash, and save only if the trash accepted it.
 */
#include "features/setlist/setlist_controller.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/uuid.h"
#include "data/trash_store.h"
#include "features/lyrics/chord_markup.h"
#include "features/setlist/lrc_lyrics.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

// A stable sort of records by a key computed once per record.
template<class T, class Key, class Less>
RecordList<T> sortedBy(const RecordList<T>& records, Key key, Less less)
{
    using K = decltype(key(*records.first()));
    // The call to first() sits inside decltype and is never run, so an empty list is fine.
    // Pointers are copied here, not records: the sorted list shares its objects with the input.
    std::vector<std::pair<K, std::shared_ptr<T>>> keyed;
    keyed.reserve(static_cast<size_t>(records.size()));
    for (const std::shared_ptr<T>& r : records)
        keyed.emplace_back(key(*r), r);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    RecordList<T> out;
    out.reserve(records.size());
    for (auto& k : keyed)
        out.append(std::move(k.second));
    return out;
}

bool hasSongRow(const Setlist& setlist, const QString& songId)
{
    // A row with no songId compares unequal to any id. Note rows are not left out, so one that
    // carries this id counts as well.
    return std::any_of(setlist.items.cbegin(), setlist.items.cend(),
                       [&](const SetlistItem& row) { return row.songId == songId; });
}

// The rows a copy carries: song, note text and cue; nothing of the night itself.
QList<SetlistItem> copiedRows(const QList<SetlistItem>& rows)
{
    QList<SetlistItem> out;
    out.reserve(rows.size());
    // The fields not named here take their defaults, so the played mark, live notes and live
    // recordings stay with the source row.
    for (const SetlistItem& row : rows)
        out.append(SetlistItem{.songId = row.songId, .note = row.note, .cue = row.cue});
    return out;
}

qsizetype clampedIndex(qint64 index, qsizetype count)
{
    // The upper bound is count itself, because this is an insertion position: with 3 rows, 7
    // becomes 3 (append) and -1 becomes 0.
    return static_cast<qsizetype>(std::clamp<qint64>(index, 0, count));
}

QString setlistTrashTitle(const Setlist& setlist)
{
    const QString name = setlist.name.trimmed();
    if (!name.isEmpty())
        return name;
    return setlist.isTemplate ? QStringLiteral("Untitled setlist") : QStringLiteral("Untitled gig");
}

} // namespace

// toStdString() encodes as UTF-8, so what() has to be read back as UTF-8 for the reason to show
// correctly; the same goes for the quoted title below.
SetlistNotLoadedError::SetlistNotLoadedError(const QString& reason)
    : std::runtime_error(
          QStringLiteral("Your library and gigs could not be loaded (%1); this change is not saved yet.")
              .arg(reason)
              .toStdString())
{
}

SetlistTrashError::SetlistTrashError(const QString& title)
    : std::runtime_error(
          QStringLiteral("“%1” could not be moved to the trash; nothing was deleted.").arg(title).toStdString())
{
}

// Only references are kept, so both repositories, the trash and the clock must outlive the
// controller. Nothing is read here; until load() succeeds the controller works on empty lists plus
// whatever is added.
SetlistController::SetlistController(SongRepository& songs, SetlistRepository& setlists, TrashStore& trash,
                                     Clock& clock, QObject* parent)
    : QObject(parent), m_songStore(songs), m_setlistStore(setlists), m_trash(trash), m_clock(clock)
{
}

SetlistController::~SetlistController() = default;

// ---- reads

RecordList<Song> SetlistController::songs() const
{
    // The comparison goes by code unit, not by locale, so "é" sorts after "z". Songs with equal
    // titles keep their library order.
    return sortedBy(m_songs, [](const Song& s) { return s.title.toLower(); },
                    [](const QString& a, const QString& b) { return a < b; });
}

RecordList<Song> SetlistController::covers() const
{
    // songs() returns a fresh list, so filtering it leaves the library alone. The Song objects are
    // still the held ones, and a change made through the result changes the library.
    RecordList<Song> out = songs();
    out.removeIf([](const std::shared_ptr<Song>& s) { return s->category != SongCategory::covers; });
    return out;
}

RecordList<Song> SetlistController::mySongs() const
{
    RecordList<Song> out = songs();
    out.removeIf([](const std::shared_ptr<Song>& s) { return s->category != SongCategory::mySongs; });
    return out;
}

RecordList<Setlist> SetlistController::gigs() const
{
    // Gigs keep the stored order here, as do templates(); only setlists() sorts by creation time.
    RecordList<Setlist> out = m_setlists;
    out.removeIf([](const std::shared_ptr<Setlist>& s) { return s->isTemplate; });
    return out;
}

RecordList<Setlist> SetlistController::templates() const
{
    RecordList<Setlist> out = m_setlists;
    out.removeIf([](const std::shared_ptr<Setlist>& s) { return !s->isTemplate; });
    return out;
}

RecordList<Setlist> SetlistController::setlists() const
{
    return sortedBy(m_setlists, [](const Setlist& s) { return s.createdAt; },
                    [](const LocalDateTime& a, const LocalDateTime& b) { return a > b; });
}

std::shared_ptr<Song> SetlistController::songById(const QString& id) const
{
    // Returns the held record itself, not a copy; if an id occurs twice, the first one wins.
    for (const std::shared_ptr<Song>& song : m_songs)
        if (song->id == id)
            return song;
    return nullptr;
}

std::shared_ptr<Setlist> SetlistController::setlistById(const QString& id) const
{
    for (const std::shared_ptr<Setlist>& setlist : m_setlists)
        if (setlist->id == id)
            return setlist;
    return nullptr;
}

RecordList<Song> SetlistController::searchSongs(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    // A blank query finds nothing; without this test contains() would match every song.
    if (q.isEmpty())
        return {};
    RecordList<Song> out = songs();
    out.removeIf([&](const std::shared_ptr<Song>& s) {
        return !s->title.toLower().contains(q) && !s->artist.toLower().contains(q);
    });
    return out;
}

QList<KnownVenue> SetlistController::knownVenues() const
{
    // A setlist without a date is placed by its creation time. Newest first matters below, where
    // the first setlist met for a venue decides what is returned.
    const RecordList<Setlist> newest =
        sortedBy(m_setlists, [](const Setlist& s) { return s.date.value_or(s.createdAt); },
                 [](const LocalDateTime& a, const LocalDateTime& b) { return a > b; });
    QSet<QString> seen;
    QList<KnownVenue> out;
    for (const std::shared_ptr<Setlist>& s : newest) {
        const QString venue = s->venue.trimmed();
        if (venue.isEmpty())
            continue;
        // Venues differing only in case are one: if the newest gig says "Blue Room" and an older
        // one "blue room", the list holds "Blue Room" with the newest gig's address.
        const QString key = venue.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(KnownVenue{.venue = venue, .address = s->address.trimmed()});
    }
    return out;
}

// ---- writes

void SetlistController::notifyLibraryChange()
{
    // The edits notify before they ask for a write, so listeners need not wait for the disk. A
    // write that fails later does not take the change back.
    emit changed();
    emit libraryChanged();
}

// Decides whether a write may happen at all. After a failed load the caller gets an error,
// although its change stays in memory; before any load the task ends quietly; otherwise the write
// joins its queue. The error is tested first, so a failed reload blocks writing even when an
// earlier load had succeeded.
QCoro::Task<> SetlistController::persist(SerialWrites& writes, bool& deferred, SerialWrites::Write write)
{
    if (!m_loadError.isEmpty()) {
        // A file that could not be read is never replaced; the next first load writes this state.
        deferred = true;
        return failedTask(std::make_exception_ptr(SetlistNotLoadedError(m_loadError)));
    }
    if (!m_loaded) {
        deferred = true;
        return completedTask();
    }
    return writes.run(std::move(write));
}

QCoro::Task<> SetlistController::persistSongs()
{
    // The list is read when the write's turn comes, so a later write never lands an older state.
    return persist(m_songWrites, m_songsDeferred, [this]() { return m_songStore.saveAll(m_songs); });
}

QCoro::Task<> SetlistController::persistSetlists()
{
    // The list is read late here too. The queue is not the songs' one, so no order holds between a
    // song write and a setlist write.
    return persist(m_setlistWrites, m_setlistsDeferred, [this]() { return m_setlistStore.saveAll(m_setlists); });
}

// A screen may still hold a record from before a reload. Looking it up by id gives the object that
// is actually saved; changing the old one would be lost. Null in, or an id no longer held, gives
// null.
std::shared_ptr<Setlist> SetlistController::held(const std::shared_ptr<Setlist>& setlist) const
{
    return setlist ? setlistById(setlist->id) : nullptr;
}

// The pointer leads into the setlist's item list and is good only until that list changes. Callers
// use it at once, before they notify or suspend.
SetlistItem* SetlistController::rowAt(const std::shared_ptr<Setlist>& setlist, int index,
                                      const std::optional<QString>& expectedSongId) const
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target || index < 0 || index >= target->items.size())
        return nullptr;
    SetlistItem& row = target->items[index];
    // The index may be out of date if rows moved since the caller read it. With an expected song
    // given, a note row or another song's row at that place is refused, so the edit cannot land on
    // the wrong row.
    if (expectedSongId && (row.isNoteRow() || row.songId != *expectedSongId))
        return nullptr;
    return &row;
}

// ---- loading and mirroring

QCoro::Task<> SetlistController::load()
{
    // Both files are read into locals first, so a failure in the second leaves the lists in memory
    // as they were.
    RecordList<Song> fileSongs;
    RecordList<Setlist> fileSetlists;
    try {
        auto readSongs = m_songStore.loadAll();
        fileSongs = co_await std::move(readSongs);
        auto readSetlists = m_setlistStore.loadAll();
        fileSetlists = co_await std::move(readSetlists);
    } catch (...) {
        // The stored text does more than report: while it is set, persist() refuses to write and
        // both delete methods throw. Only a later successful load clears it.
        m_loadError = describeException(std::current_exception());
        emit loadFailed(m_loadError);
        throw;
    }

    // A missing or blank songs.json would make every song row an orphan: keep the rows then.
    const bool libraryEmpty = fileSongs.isEmpty();
    // Until the first load has succeeded, records made meanwhile join the files' ones; a later
    // load (after a restore) replaces both lists.
    const bool first = !m_loaded;
    if (first) {
        // When a record is both in the file and in memory, the file's one is kept and the one in
        // memory is dropped.
        const QSet<QString> songIds = recordIds(fileSongs);
        for (const std::shared_ptr<Song>& song : std::as_const(m_songs))
            if (!songIds.contains(song->id))
                fileSongs.append(song);
        const QSet<QString> setlistIds = recordIds(fileSetlists);
        for (const std::shared_ptr<Setlist>& setlist : std::as_const(m_setlists))
            if (!setlistIds.contains(setlist->id))
                fileSetlists.append(setlist);
    }
    m_songs = std::move(fileSongs);
    m_setlists = std::move(fileSetlists);

    SetlistLoadReport report;
    // Lyrics that look like LRC are converted once and counted, and the count causes the write
    // below. The songs' updatedAt is left alone, since this is no edit by the user.
    for (const std::shared_ptr<Song>& song : std::as_const(m_songs))
        if (looksLikeLrc(song->lyrics)) {
            song->lyrics = sanitizeLyrics(song->lyrics);
            ++report.lrcSongs;
        }

    // This was taken from the file's list before the merge. Testing m_songs instead would let one
    // song added in memory hide a blank file, and the rows of all the other songs would be
    // removed.
    if (libraryEmpty) {
        const bool anySongRow = std::any_of(m_setlists.cbegin(), m_setlists.cend(), [](const auto& s) {
            return std::any_of(s->items.cbegin(), s->items.cend(),
                               [](const SetlistItem& row) { return !row.isNoteRow() && row.songId; });
        });
        if (anySongRow)
            AppLog::log(QStringLiteral("setlist"), QStringLiteral("songs.json holds no songs; setlist rows kept"));
    } else {
        // These ids are collected after the merge, so rows for songs added before the first load
        // survive.
        const QSet<QString> songIds = recordIds(m_songs);
        for (const std::shared_ptr<Setlist>& setlist : std::as_const(m_setlists))
            report.removedRows += static_cast<int>(setlist->items.removeIf([&](const SetlistItem& row) {
                // A note or break row stays whatever its songId says.
                return !row.isNoteRow() && row.songId && !songIds.contains(*row.songId);
            }));
    }

    // Both fields must be settled before persistSongs() and persistSetlists() run below; otherwise
    // persist() would put the writes off again or refuse them.
    m_loaded = true;
    m_loadError.clear();
    notifyLibraryChange();

    // The exchange stands before the && so that the flag is cleared on every successful load. On a
    // later load the flag is then ignored, because both lists have just been replaced by what the
    // files hold.
    const bool songsDeferred = std::exchange(m_songsDeferred, false) && first;
    const bool setlistsDeferred = std::exchange(m_setlistsDeferred, false) && first;
    report.wroteSongs = report.lrcSongs > 0 || songsDeferred;
    report.wroteSetlists = report.removedRows > 0 || setlistsDeferred;
    // Stored before the writes are awaited, so the report tells what was asked for, even if a
    // write then fails.
    m_lastLoad = report;
    // Both writes are asked for before either is awaited, and a list that did not change is not
    // written.
    auto songsWrite = report.wroteSongs ? persistSongs() : completedTask();
    auto setlistsWrite = report.wroteSetlists ? persistSetlists() : completedTask();
    co_await awaitBoth(std::move(songsWrite), std::move(setlistsWrite));
}

// Copies a note into every song linked to it by sourceNoteId. If exactly one unlinked song in
// mySongs has the note's title, that song is linked as well; from then on it follows the note by
// id, even when the title changes.
QCoro::Task<> SetlistController::syncFromNote(Note note)
{
    const QString key = note.title.trimmed().toLower();
    const auto isCandidate = [&](const Song& song) {
        // An empty title matches nothing, or an untitled note could take over an untitled song.
        return !key.isEmpty() && !song.sourceNoteId && song.category == SongCategory::mySongs &&
               song.title.trimmed().toLower() == key;
    };
    // Counted before the loop, since linking a song there makes it stop being a candidate. With
    // two unlinked songs of the same title the count is 2 and neither is touched, because there is
    // no telling which one is meant.
    const auto candidates =
        std::count_if(m_songs.cbegin(), m_songs.cend(), [&](const auto& song) { return isCandidate(*song); });
    const std::optional<QString> root = normalizeKeyRoot(note.key.value_or(QString()));
    bool updated = false;
    for (const std::shared_ptr<Song>& song : std::as_const(m_songs)) {
        if (song->sourceNoteId != note.id && !(candidates == 1 && isCandidate(*song)))
            continue;
        song->sourceNoteId = note.id;
        song->title = note.title;
        song->lyrics = note.lyrics;
        song->updatedAt = now();
        // When the note yields no key root, the song keeps the key it has.
        if (root)
            song->songKey = root;
        updated = true;
    }
    // A note that matches no song causes neither a signal nor a write.
    if (!updated)
        co_return;
    notifyLibraryChange();
    auto writing = persistSongs();
    co_await std::move(writing);
}

// ---- songs

QCoro::Task<> SetlistController::saveSong(std::shared_ptr<Song> song)
{
    // The caller's object is stamped and then becomes the held record itself, so it must not be
    // null. Setlist rows refer to songs by id and need no change.
    song->updatedAt = now();
    const auto slot = std::find_if(m_songs.begin(), m_songs.end(), [&](const auto& s) { return s->id == song->id; });
    if (slot == m_songs.end())
        m_songs.append(song);
    else
        *slot = song; // a screen's copy from before a reload carries the edit
    notifyLibraryChange();
    auto writing = persistSongs();
    co_await std::move(writing);
}

QCoro::Task<QList<SetlistMembership>> SetlistController::deleteSong(std::shared_ptr<Song> song)
{
    // The unreadable file still lists the song: trashing it now would leave two copies.
    if (!m_loadError.isEmpty())
        throw SetlistNotLoadedError(m_loadError);

    const QString id = song->id;
    // The held record is preferred, since the caller's copy may be older; the copy serves only
    // when the library has no such id.
    const std::shared_ptr<Song> record = songById(id) ? songById(id) : song;

    QList<SetlistMembership> memberships;
    struct RemovedRow {
        std::shared_ptr<Setlist> setlist;
        qsizetype index;
        SetlistItem row;
    };
    QList<RemovedRow> removedRows;
    for (const std::shared_ptr<Setlist>& setlist : std::as_const(m_setlists)) {
        bool first = true;
        // Indexes are taken before any row is removed. For a song at rows 1 and 4, the memberships
        // get one entry with index 1, while removedRows gets both rows for an exact undo.
        for (qsizetype i = 0; i < setlist->items.size(); ++i) {
            const SetlistItem& row = setlist->items[i];
            if (row.songId != id)
                continue;
            if (first)
                memberships.append(SetlistMembership{.index = i, .played = row.played, .setlistId = setlist->id});
            first = false;
            // The row is copied here, because the reference into the list does not survive
            // removeIf below.
            removedRows.append({setlist, i, row});
        }
        setlist->items.removeIf([&](const SetlistItem& row) { return row.songId == id; });
    }
    QList<std::pair<qsizetype, std::shared_ptr<Song>>> removedSongs;
    for (qsizetype i = 0; i < m_songs.size(); ++i)
        if (m_songs[i]->id == id)
            removedSongs.append({i, m_songs[i]});
    m_songs.removeIf([&](const std::shared_ptr<Song>& s) { return s->id == id; });
    notifyLibraryChange();

    const QString trimmed = record->title.trimmed();
    const QString title = trimmed.isEmpty() ? QStringLiteral("Untitled song") : trimmed;
    // The trash comes before the files: if the program stops in between, the song is in both
    // places rather than in neither. The lists in memory have already changed, so the code after
    // the wait must allow for edits made meanwhile.
    auto trashing = m_trash.put(record->toJson(), id, title, QStringLiteral("song"), {}, membershipsExtra(memberships));
    const TrashStore::PutResult trashed = co_await std::move(trashing);
    if (!trashed) {
        // Nothing is lost: the song and its rows go back where they were, and nothing is written.
        if (!songById(id))
            for (const auto& [index, s] : removedSongs)
                m_songs.insert(std::min(index, m_songs.size()), s);
        // Remembers the setlists this undo has already put a row into. Without it, the first row
        // put back would look like one added meanwhile, and the song's second row in that setlist
        // would be skipped.
        QSet<Setlist*> refilled;
        for (const RemovedRow& removed : removedRows) {
            Setlist& setlist = *removed.setlist;
            // A setlist deleted or replaced by a reload during the wait is no longer held, so its
            // rows are not put back.
            if (!m_setlists.contains(removed.setlist))
                continue;
            // A row added for the song meanwhile stands in for the removed ones.
            if (!refilled.contains(&setlist) && hasSongRow(setlist, id))
                continue;
            refilled.insert(&setlist);
            // Rows return in ascending order, so with no other edits each lands on its old index:
            // 1 first, then 4. If the setlist has shrunk, the row goes to the end.
            setlist.items.insert(std::min(removed.index, setlist.items.size()), removed.row);
        }
        emit changed();
        throw SetlistTrashError(title);
    }
    const bool rowsRemoved = !removedRows.isEmpty();
    auto songsWrite = persistSongs();
    auto setlistsWrite = rowsRemoved ? persistSetlists() : completedTask();
    co_await awaitBoth(std::move(songsWrite), std::move(setlistsWrite));
    // The result can be passed to restoreSong() to undo the deletion. It is reached only if the
    // writes succeeded; otherwise the await throws.
    co_return memberships;
}

QCoro::Task<> SetlistController::restoreSong(std::shared_ptr<Song> song, QList<SetlistMembership> memberships)
{
    // The trash is awaited first, so if taking the song back throws, both lists are still
    // untouched. The checks below run after the wait and see the current lists.
    auto taking = m_trash.takeBack(song->id);
    co_await std::move(taking);
    const QString id = song->id;
    if (!songById(id))
        m_songs.append(song);
    for (const SetlistMembership& m : std::as_const(memberships)) {
        // Setlists deleted meanwhile are skipped, and so are those that have the song again, which
        // would otherwise get it twice.
        const std::shared_ptr<Setlist> setlist = setlistById(m.setlistId);
        if (!setlist || hasSongRow(*setlist, id))
            continue;
        // A membership holds only the place and the played mark, so the row's other fields start
        // from their defaults. Index 5 in a setlist that now has 3 rows becomes 3, the end.
        setlist->items.insert(clampedIndex(m.index, setlist->items.size()),
                              SetlistItem{.songId = id, .played = m.played});
    }
    notifyLibraryChange();
    auto songsWrite = persistSongs();
    auto setlistsWrite = persistSetlists();
    co_await awaitBoth(std::move(songsWrite), std::move(setlistsWrite));
}

// ---- setlists

QCoro::Task<std::shared_ptr<Setlist>> SetlistController::appendSetlist(std::shared_ptr<Setlist> setlist)
{
    // The record joins the list before the save, so a failed write throws to the caller but leaves
    // the setlist in memory. The pointer returned is the held record.
    m_setlists.append(setlist);
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
    co_return std::shared_ptr<Setlist>(setlist);
}

QCoro::Task<std::shared_ptr<Setlist>> SetlistController::createSetlist(QString name, bool isTemplate)
{
    auto setlist =
        std::make_shared<Setlist>(Setlist{.name = name.trimmed(), .isTemplate = isTemplate, .createdAt = now()});
    auto appending = appendSetlist(std::move(setlist));
    co_return co_await std::move(appending);
}

QCoro::Task<std::shared_ptr<Setlist>> SetlistController::createGigFromTemplate(QString name,
                                                                                std::shared_ptr<Setlist> source)
{
    const std::shared_ptr<Setlist> from = held(source);
    if (!from)
        co_return std::shared_ptr<Setlist>();
    // Only the target length and the copied rows come from the source; date, venue, fee and the
    // rest start from their defaults. The source is not required to be a template.
    auto setlist = std::make_shared<Setlist>(Setlist{
        .name = name.trimmed(),
        .isTemplate = false,
        .targetMinutes = from->targetMinutes,
        .items = copiedRows(from->items),
        .createdAt = now(),
    });
    auto appending = appendSetlist(std::move(setlist));
    co_return co_await std::move(appending);
}

QCoro::Task<std::shared_ptr<Setlist>> SetlistController::saveAsTemplate(std::shared_ptr<Setlist> source)
{
    const std::shared_ptr<Setlist> from = held(source);
    if (!from)
        co_return std::shared_ptr<Setlist>();
    // The fallback name is stored in the new record, whereas the names used for the trash are made
    // up only when needed.
    const QString trimmed = from->name.trimmed();
    auto setlist = std::make_shared<Setlist>(Setlist{
        .name = trimmed.isEmpty() ? QStringLiteral("Setlist") : trimmed,
        .isTemplate = true,
        .targetMinutes = from->targetMinutes,
        .items = copiedRows(from->items),
        .createdAt = now(),
    });
    auto appending = appendSetlist(std::move(setlist));
    co_return co_await std::move(appending);
}

QCoro::Task<std::shared_ptr<Setlist>> SetlistController::duplicateSetlist(std::shared_ptr<Setlist> source)
{
    const std::shared_ptr<Setlist> from = held(source);
    if (!from)
        co_return std::shared_ptr<Setlist>();
    // The copy stays a gig or a template like its source and keeps the venue and address. Date,
    // fee, rating, notes, checklist and the paid and finished marks are not carried over.
    auto setlist = std::make_shared<Setlist>(Setlist{
        .name = from->name + QStringLiteral(" (copy)"),
        .isTemplate = from->isTemplate,
        .venue = from->venue,
        .address = from->address,
        .targetMinutes = from->targetMinutes,
        .items = copiedRows(from->items),
        .createdAt = now(),
    });
    auto appending = appendSetlist(std::move(setlist));
    co_return co_await std::move(appending);
}

QCoro::Task<> SetlistController::renameSetlist(std::shared_ptr<Setlist> setlist, QString name)
{
    // Nothing suspends between this lookup and the change, so no reload can swap the record in
    // between. The edits below keep the same order.
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    target->name = name.trimmed();
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::deleteSetlist(std::shared_ptr<Setlist> setlist)
{
    // Trashing moves the live recordings away while the unreadable file still lists the setlist.
    if (!m_loadError.isEmpty())
        throw SetlistNotLoadedError(m_loadError);
    // This pointer keeps the setlist alive after it leaves the list; its rows and title are still
    // read below.
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    const QString id = target->id;
    QList<std::pair<qsizetype, std::shared_ptr<Setlist>>> removed;
    for (qsizetype i = 0; i < m_setlists.size(); ++i)
        if (m_setlists[i]->id == id)
            removed.append({i, m_setlists[i]});
    m_setlists.removeIf([&](const std::shared_ptr<Setlist>& s) { return s->id == id; });
    notifyLibraryChange();

    // The recordings' file names go to the trash together with the setlist's JSON, so the audio
    // stays with the record that refers to it.
    QStringList audio;
    for (const SetlistItem& row : std::as_const(target->items))
        for (const AudioAttachment& recording : row.liveRecordings)
            audio.append(recording.fileName);
    const QString title = setlistTrashTitle(*target);
    auto trashing = m_trash.put(target->toJson(), id, title, QStringLiteral("setlist"), audio);
    const TrashStore::PutResult trashed = co_await std::move(trashing);
    if (!trashed) {
        // If a reload or a restore brought the id back during the wait, putting the old records in
        // again would create duplicates. The error is thrown in either case, since the trash did
        // not take the setlist.
        if (!setlistById(id)) {
            for (const auto& [index, s] : removed)
                m_setlists.insert(std::min(index, m_setlists.size()), s);
            emit changed();
        }
        throw SetlistTrashError(title);
    }
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::restoreSetlist(std::shared_ptr<Setlist> setlist)
{
    auto taking = m_trash.takeBack(setlist->id);
    co_await std::move(taking);
    // The setlist returns at the end of the list, not at its old place, and only if the id has not
    // come back in the meantime.
    if (!setlistById(setlist->id))
        m_setlists.append(setlist);
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setGigDetails(std::shared_ptr<Setlist> setlist, GigDetails details)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    target->date = details.date;
    target->venue = details.venue.trimmed();
    target->address = details.address.trimmed();
    target->fee = details.fee;
    target->notes = details.notes.trimmed();
    // An absent rating and 0 both clear it; other values are forced into 1 to 5, so 7 is stored as
    // 5 and -2 as 1.
    if (!details.rating || *details.rating == 0)
        target->rating.reset();
    else
        target->rating = std::clamp<qint64>(*details.rating, 1, 5);
    // An absent paid value leaves the mark as it is, unlike date and fee, which are overwritten
    // with whatever the details hold.
    if (details.paid)
        target->paid = *details.paid;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setPaid(std::shared_ptr<Setlist> setlist, bool paid)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    target->paid = paid;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setFinished(std::shared_ptr<Setlist> setlist, bool finished)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    target->finished = finished;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setTargetMinutes(std::shared_ptr<Setlist> setlist, std::optional<qint64> minutes)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    // An absent value is stored too and clears the target.
    target->targetMinutes = minutes;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

// ---- rows

QCoro::Task<> SetlistController::addSongToSetlist(std::shared_ptr<Setlist> setlist, QString songId)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    // A song gets at most one row here; insertItem() and restoreSong() make the same check.
    if (!target || hasSongRow(*target, songId))
        co_return;
    target->items.append(SetlistItem{.songId = songId});
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::removeSongFromSetlist(std::shared_ptr<Setlist> setlist, QString songId)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    // Drops every row of the song, since a loaded setlist may hold it more than once. The signal
    // and the save follow even when no row matched.
    target->items.removeIf([&](const SetlistItem& row) { return row.songId == songId; });
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::addNoteToSetlist(std::shared_ptr<Setlist> setlist, QString text)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    target->items.append(SetlistItem{.note = text.trimmed()});
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::updateItemNote(std::shared_ptr<Setlist> setlist, int index, QString text)
{
    SetlistItem* row = rowAt(setlist, index);
    // No expected song is given here, so only the range is checked and the caller's index must be
    // up to date.
    if (!row)
        co_return;
    row->note = text.trimmed();
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::insertItem(std::shared_ptr<Setlist> setlist, int index, SetlistItem row)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    // The duplicate check applies only to rows with a songId, so any number of rows without one
    // can be inserted.
    if (!target || (row.songId && hasSongRow(*target, *row.songId)))
        co_return;
    // An index out of range is pulled to the nearest end rather than refused, unlike in
    // removeItemAt() and reorderItems().
    target->items.insert(clampedIndex(index, target->items.size()), std::move(row));
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::removeItemAt(std::shared_ptr<Setlist> setlist, int index)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    // rowAt() serves as the range check and also returns null for a null target.
    if (!rowAt(target, index))
        co_return;
    target->items.removeAt(index);
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::reorderItems(std::shared_ptr<Setlist> setlist, int from, int to)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!rowAt(target, from) || !rowAt(target, to))
        co_return;
    // The target index is the row's final place: moving 0 to 2 turns A, B, C into B, C, A. It must
    // name an existing row, so moving to the end means size - 1, not size.
    target->items.move(from, to);
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setItemCue(std::shared_ptr<Setlist> setlist, int index, QString cue)
{
    SetlistItem* row = rowAt(setlist, index);
    if (!row)
        co_return;
    row->cue = cue.trimmed();
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::markPlayed(std::shared_ptr<Setlist> setlist, QString songId, bool played)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target)
        co_return;
    // Rows are found by song, not by index, so the mark stays right after a reorder; if the song
    // has several rows, all of them change.
    for (SetlistItem& row : target->items)
        if (row.songId == songId)
            row.played = played;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::setLiveNotes(std::shared_ptr<Setlist> setlist, int index, QString text,
                                              std::optional<QString> expectedSongId)
{
    SetlistItem* row = rowAt(setlist, index, expectedSongId);
    if (!row)
        co_return;
    row->liveNotes = text.trimmed();
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::addLiveRecording(std::shared_ptr<Setlist> setlist, int index,
                                                  AudioAttachment recording, std::optional<QString> expectedSongId)
{
    SetlistItem* row = rowAt(setlist, index, expectedSongId);
    if (!row)
        co_return;
    row->liveRecordings.append(std::move(recording));
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::removeLiveRecording(std::shared_ptr<Setlist> setlist, int index,
                                                     AudioAttachment recording, std::optional<QString> expectedSongId)
{
    SetlistItem* row = rowAt(setlist, index, expectedSongId);
    if (!row)
        co_return;
    // The entry is matched by id, since the caller's copy may carry an older label. Only the entry
    // in the row goes; the audio file is not touched here.
    row->liveRecordings.removeIf([&](const AudioAttachment& a) { return a.id == recording.id; });
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::renameLiveRecording(std::shared_ptr<Setlist> setlist, int index,
                                                     AudioAttachment recording, QString label,
                                                     std::optional<QString> expectedSongId)
{
    SetlistItem* row = rowAt(setlist, index, expectedSongId);
    if (!row)
        co_return;
    // The held recording is looked up by id and relabelled, so other fields of the caller's copy
    // are not written back. An unknown id ends the call with no signal and no save.
    const auto found = std::find_if(row->liveRecordings.begin(), row->liveRecordings.end(),
                                    [&](const AudioAttachment& a) { return a.id == recording.id; });
    if (found == row->liveRecordings.end())
        co_return;
    *found = found->copyWith(label.trimmed());
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

// ---- checklist

QCoro::Task<> SetlistController::addChecklistTask(std::shared_ptr<Setlist> setlist, QString label)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    const QString trimmed = label.trimmed();
    if (!target || trimmed.isEmpty())
        co_return;
    // Labels that differ only in case count as the same task: with "Cables" on the list, adding
    // "cables" does nothing.
    const QString lower = trimmed.toLower();
    if (std::any_of(target->checklist.cbegin(), target->checklist.cend(),
                    [&](const ChecklistTask& t) { return t.label.toLower() == lower; }))
        co_return;
    target->checklist.append(ChecklistTask{.label = trimmed});
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::toggleChecklistTask(std::shared_ptr<Setlist> setlist, int index)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    // An index that went out of range since the caller read the list is ignored, with no signal
    // and no save.
    if (!target || index < 0 || index >= target->checklist.size())
        co_return;
    target->checklist[index].done = !target->checklist[index].done;
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::removeChecklistTask(std::shared_ptr<Setlist> setlist, int index)
{
    const std::shared_ptr<Setlist> target = held(setlist);
    if (!target || index < 0 || index >= target->checklist.size())
        co_return;
    target->checklist.removeAt(index);
    notifyLibraryChange();
    auto writing = persistSetlists();
    co_await std::move(writing);
}

QCoro::Task<> SetlistController::settleWrites()
{
    // An empty write queued last ends only after every write queued before it.
    const SerialWrites::Write nothing = []() { return completedTask(); };
    // The queues are drained before the stores are asked, because a queued write reaches its store
    // only when its turn comes. Edits made while this waits may not be covered, so a caller that
    // needs everything on disk should stop editing first.
    co_await m_songWrites.run(nothing);
    co_await m_setlistWrites.run(nothing);
    co_await m_songStore.writesSettled();
    co_await m_setlistStore.writesSettled();
}
