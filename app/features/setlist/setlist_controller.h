#pragma once

#include "core/clock.h"
#include "data/repositories.h"
#include "features/notes/serial_writes.h"
#include "features/setlist/setlist_membership.h"
#include "models/audio_attachment.h"
#include "models/note.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class TrashStore;

// Every writing operation after a load that failed: the change stays in memory and the next
// successful first load writes it; nothing is written meanwhile.
class SetlistNotLoadedError : public std::runtime_error
{
public:
    explicit SetlistNotLoadedError(const QString& reason);
};

// A song or setlist whose trash entry could not be written; it is back where it was.
class SetlistTrashError : public std::runtime_error
{
public:
    explicit SetlistTrashError(const QString& title);
};

// The gig details editor's values. date and fee are taken as given (none clears them);
// venue, address and notes are trimmed; rating none or 0 clears it, else it is clamped to
// 1..5; paid changes only when given.
struct GigDetails {
    std::optional<LocalDateTime> date{};
    QString venue{};
    QString address{};
    std::optional<double> fee{};
    QString notes{};
    std::optional<qint64> rating{};
    std::optional<bool> paid{};
};

// A venue suggestion: trimmed venue and address of the newest setlist at that venue.
struct KnownVenue {
    QString venue{};
    QString address{};

    bool operator==(const KnownVenue&) const = default;
};

// What the last successful load repaired and wrote.
struct SetlistLoadReport {
    int lrcSongs = 0;     // songs whose timed-lyrics marks were cleaned
    int removedRows = 0;  // rows naming no library song that were removed
    bool wroteSongs = false;
    bool wroteSetlists = false;
};

// The app-wide owner of the gigs side: the song library (own songs mirrored from notes, and
// covers) and every gig and reusable setlist. Screens read its lists and hold the records it
// hands out (shared, changed in place); every operation changes memory, notifies (changed())
// and then writes the whole affected store, completing when written.
//
// Writes run one after another per store, each storing the state of its moment. Writes asked
// for before the first successful load are made once by that load. After a failed load nothing
// is written and every writing operation fails with SetlistNotLoadedError until a load succeeds.
// Operations that take a setlist act on the held setlist with that id and do nothing when none
// is held (records of an open screen may be stale copies after a reload). UI thread only.
class SetlistController : public QObject
{
    Q_OBJECT
public:
    SetlistController(SongRepository& songs, SetlistRepository& setlists, TrashStore& trash, Clock& clock,
                      QObject* parent = nullptr);
    ~SetlistController() override;

    // True once a load has succeeded.
    bool loaded() const { return m_loaded; }
    // Why the last load failed; empty when it succeeded or none has run.
    const QString& loadError() const { return m_loadError; }
    const SetlistLoadReport& lastLoadReport() const { return m_lastLoad; }
    // The controller's clock: the time that stamps the records it changes or makes.
    LocalDateTime now() const { return m_clock.now(); }

    // ---- reads (no notification)

    // All songs by lower-cased title (UTF-16 units); ties keep stored order.
    RecordList<Song> songs() const;
    RecordList<Song> covers() const;
    RecordList<Song> mySongs() const;
    // Stored order.
    RecordList<Setlist> gigs() const;
    RecordList<Setlist> templates() const;
    // Newest createdAt first; ties keep stored order.
    RecordList<Setlist> setlists() const;
    // The held lists in stored order.
    const RecordList<Song>& heldSongs() const { return m_songs; }
    const RecordList<Setlist>& heldSetlists() const { return m_setlists; }
    std::shared_ptr<Song> songById(const QString& id) const;
    std::shared_ptr<Setlist> setlistById(const QString& id) const;
    // Songs, in songs() order, whose lower-cased title or artist holds the trimmed, lower-cased
    // query; a blank query finds nothing.
    RecordList<Song> searchSongs(const QString& query) const;
    // One per lower-cased trimmed venue, from the newest setlist (by date, else createdAt).
    QList<KnownVenue> knownVenues() const;

    // ---- loading and mirroring

    // Reads songs.json, then setlists.json; nothing in memory changes unless both reads
    // succeed. Cleans timed-lyrics marks, removes rows naming no library song (unless the
    // library is empty: then every row is kept), notifies once and writes what it repaired.
    // The first successful load keeps records made before it (after the files' records; the
    // file's copy wins an equal id) and writes them; later loads replace both lists. A failure
    // is kept (loadError, loadFailed) and rethrown.
    QCoro::Task<> load();
    // Completes when no write of this controller's stores is queued or running (a restore
    // waits for it before replacing the files).
    QCoro::Task<> settleWrites();
    // Mirrors a saved note into the library songs linked to it (or the one unlinked own song
    // of the same title, which is then linked).
    QCoro::Task<> syncFromNote(Note note);

    // ---- songs

    // Stamps updatedAt; a song whose id is held replaces the held record at its place, a new
    // one is appended.
    QCoro::Task<> saveSong(std::shared_ptr<Song> song);
    // Removes the song and its rows, trashes it with its memberships and answers them. When the
    // trash entry cannot be written everything is put back and this fails with
    // SetlistTrashError. After a failed load it fails at once and changes nothing.
    QCoro::Task<QList<SetlistMembership>> deleteSong(std::shared_ptr<Song> song);
    QCoro::Task<> restoreSong(std::shared_ptr<Song> song, QList<SetlistMembership> memberships);

    // ---- setlists

    QCoro::Task<std::shared_ptr<Setlist>> createSetlist(QString name, bool isTemplate = false);
    // The copies answer nullptr (and change nothing) when no setlist with that id is held.
    QCoro::Task<std::shared_ptr<Setlist>> createGigFromTemplate(QString name, std::shared_ptr<Setlist> source);
    QCoro::Task<std::shared_ptr<Setlist>> saveAsTemplate(std::shared_ptr<Setlist> source);
    QCoro::Task<std::shared_ptr<Setlist>> duplicateSetlist(std::shared_ptr<Setlist> source);
    QCoro::Task<> renameSetlist(std::shared_ptr<Setlist> setlist, QString name);
    // As deleteSong: a trash entry that cannot be written puts the setlist back and fails.
    QCoro::Task<> deleteSetlist(std::shared_ptr<Setlist> setlist);
    // Appends the given object when no setlist with its id is held.
    QCoro::Task<> restoreSetlist(std::shared_ptr<Setlist> setlist);
    QCoro::Task<> setGigDetails(std::shared_ptr<Setlist> setlist, GigDetails details);
    QCoro::Task<> setPaid(std::shared_ptr<Setlist> setlist, bool paid);
    QCoro::Task<> setFinished(std::shared_ptr<Setlist> setlist, bool finished);
    QCoro::Task<> setTargetMinutes(std::shared_ptr<Setlist> setlist, std::optional<qint64> minutes);

    // ---- rows (an index outside the rows: no change, no notification, no write)

    // A song that already has a row: nothing at all.
    QCoro::Task<> addSongToSetlist(std::shared_ptr<Setlist> setlist, QString songId);
    // Notifies and writes even when no row matched.
    QCoro::Task<> removeSongFromSetlist(std::shared_ptr<Setlist> setlist, QString songId);
    QCoro::Task<> addNoteToSetlist(std::shared_ptr<Setlist> setlist, QString text);
    QCoro::Task<> updateItemNote(std::shared_ptr<Setlist> setlist, int index, QString text);
    // Undo of a row removal: index clamped to 0..rows; a song already present: nothing.
    QCoro::Task<> insertItem(std::shared_ptr<Setlist> setlist, int index, SetlistItem row);
    QCoro::Task<> removeItemAt(std::shared_ptr<Setlist> setlist, int index);
    // to is the row's final position after the removal; both must be within the rows.
    QCoro::Task<> reorderItems(std::shared_ptr<Setlist> setlist, int from, int to);
    QCoro::Task<> setItemCue(std::shared_ptr<Setlist> setlist, int index, QString cue);
    // Notifies and writes even when no row matched.
    QCoro::Task<> markPlayed(std::shared_ptr<Setlist> setlist, QString songId, bool played = true);
    // The live sheet's operations. With expectedSongId, nothing happens unless the row at index
    // is a song row of that id (the row may have moved since the sheet opened).
    QCoro::Task<> setLiveNotes(std::shared_ptr<Setlist> setlist, int index, QString text,
                               std::optional<QString> expectedSongId = std::nullopt);
    QCoro::Task<> addLiveRecording(std::shared_ptr<Setlist> setlist, int index, AudioAttachment recording,
                                   std::optional<QString> expectedSongId = std::nullopt);
    // Removes the row's recordings with that id; the file stays.
    QCoro::Task<> removeLiveRecording(std::shared_ptr<Setlist> setlist, int index, AudioAttachment recording,
                                      std::optional<QString> expectedSongId = std::nullopt);
    // A recording id not in the row: nothing.
    QCoro::Task<> renameLiveRecording(std::shared_ptr<Setlist> setlist, int index, AudioAttachment recording,
                                      QString label, std::optional<QString> expectedSongId = std::nullopt);

    // ---- checklist

    // A blank label, or one equal to a task's label ignoring case: nothing.
    QCoro::Task<> addChecklistTask(std::shared_ptr<Setlist> setlist, QString label);
    QCoro::Task<> toggleChecklistTask(std::shared_ptr<Setlist> setlist, int index);
    QCoro::Task<> removeChecklistTask(std::shared_ptr<Setlist> setlist, int index);

signals:
    void changed();
    // Beside changed() whenever the stored songs or setlists changed (a write or a load that
    // replaced them).
    void libraryChanged();
    void loadFailed(const QString& reason);

private:
    void notifyLibraryChange(); // changed() and libraryChanged()
    std::shared_ptr<Setlist> held(const std::shared_ptr<Setlist>& setlist) const;
    // The held setlist's row at index when in range (and, when expected, a song row of that id).
    SetlistItem* rowAt(const std::shared_ptr<Setlist>& setlist, int index,
                       const std::optional<QString>& expectedSongId = std::nullopt) const;
    QCoro::Task<std::shared_ptr<Setlist>> appendSetlist(std::shared_ptr<Setlist> setlist);
    // The whole-list writes: held before the first load, refused after a failed one.
    QCoro::Task<> persistSongs();
    QCoro::Task<> persistSetlists();
    QCoro::Task<> persist(SerialWrites& writes, bool& deferred, SerialWrites::Write write);

    SongRepository& m_songStore;
    SetlistRepository& m_setlistStore;
    TrashStore& m_trash;
    Clock& m_clock;

    RecordList<Song> m_songs;
    RecordList<Setlist> m_setlists;
    bool m_loaded = false;
    QString m_loadError;
    SetlistLoadReport m_lastLoad;
    SerialWrites m_songWrites;
    SerialWrites m_setlistWrites;
    bool m_songsDeferred = false;
    bool m_setlistsDeferred = false;
};
