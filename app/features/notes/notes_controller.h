#pragma once

#include "core/clock.h"
#include "data/repositories.h"
#include "features/notes/note_search_index.h"
#include "features/notes/note_sort.h"
#include "features/notes/serial_writes.h"
#include "features/notes/sorted_notes.h"
#include "models/folder.h"
#include "models/note.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AudioStorage;
class Preferences;
class TrashStore;

// Every write after a load that failed: the change stays in memory and is written by the next
// successful load.
class NotesNotLoadedError : public std::runtime_error
{
public:
    explicit NotesNotLoadedError(const QString& reason);
};

// A song that could not be moved to the trash; it is back in the list.
class NoteTrashError : public std::runtime_error
{
public:
    explicit NoteTrashError(const QString& reason);
};

// The one owner of every song (Note) and album (Folder) of the songs space. Screens read its
// sorted lists, search it and call its operations; the records it hands out are the held ones,
// changed in place by editors, which then call save. Every change notifies (changed()) and then
// writes the whole store: song writes run one after another, each with the state of the moment it
// runs, and so do album writes. Writes asked for before the first load are made once by that load.
// UI thread only.
class NotesController : public QObject
{
    Q_OBJECT
public:
    using NoteChanged = std::function<void(const std::shared_ptr<Note>&)>;

    // Reads notes.sort (absent → 0, clamped to 0..2); no file work.
    NotesController(NoteRepository& notes, AudioStorage& audio, FolderRepository& folders, Preferences& preferences,
                    TrashStore& trash, Clock& clock, QObject* parent = nullptr);
    ~NotesController() override;

    // True once a load has succeeded.
    bool loaded() const { return m_loaded; }
    // Why the last load failed; empty when it succeeded or none has run. While set, nothing is
    // written and every writing operation fails with NotesNotLoadedError.
    const QString& loadError() const { return m_loadError; }
    NoteSort sort() const { return m_sort; }

    // Pinned songs first, then by the sort.
    RecordList<Note> notes() const;
    // Pinned albums first, then order, then lower-cased name.
    RecordList<Folder> folders() const;
    // The held lists in their own order (load order, then songs and albums added since).
    const RecordList<Note>& heldNotes() const { return m_notes; }
    const RecordList<Folder>& heldFolders() const { return m_folders; }

    std::shared_ptr<Note> byId(const QString& id) const;
    std::shared_ptr<Folder> folderById(const std::optional<QString>& id) const;
    // Songs, in notes() order, whose title, body, plain or raw lyrics, album name or a tag holds
    // the trimmed, lower-cased query; a blank query finds nothing.
    RecordList<Note> searchNotes(const QString& query) const;
    // Every distinct tag (exact text), ordered by lower-cased text.
    QStringList allTags() const;
    // Songs in the album; nullopt counts the singles.
    int noteCountIn(const std::optional<QString>& folderId) const;
    // Songs, in notes() order, carrying the tag ignoring case.
    RecordList<Note> notesWithTag(const QString& tag) const;

    // A different sort notifies and writes notes.sort; the current one does nothing.
    void setSort(NoteSort sort);

    // Called after each successful save with the saved song.
    void setOnNoteChanged(NoteChanged callback) { m_onNoteChanged = std::move(callback); }

    // Reads both stores; nothing in memory changes unless both reads succeed. The first
    // successful load keeps the songs and albums made before it (after the files' ones) and
    // makes the writes asked for meanwhile; later loads replace the held lists with the files'
    // content. Album ids that name no album are cleared in memory. A failure is kept
    // (loadError, loadFailed) and rethrown.
    QCoro::Task<> load();
    // Completes when no write of this controller's stores is queued or running (a restore
    // waits for it before replacing the files).
    QCoro::Task<> settleWrites();

    // Stamps updatedAt, adds a song not held yet, writes, then calls the note-changed callback.
    QCoro::Task<> save(std::shared_ptr<Note> note);
    // Moves the song with its recordings to the trash, then writes. When the trash entry cannot
    // be written the song is put back and this fails with NoteTrashError.
    QCoro::Task<> deleteNote(std::shared_ptr<Note> note);
    // Takes the song's recordings back from the trash and adds the song once.
    QCoro::Task<> restore(std::shared_ptr<Note> note);
    // A new song " (copy)" with copies of the recording files.
    QCoro::Task<std::shared_ptr<Note>> duplicate(std::shared_ptr<Note> note);
    // folderId nullopt: Singles.
    QCoro::Task<> moveNote(std::shared_ptr<Note> note, std::optional<QString> folderId);
    // to is the index after the removal; an index outside the list changes nothing.
    QCoro::Task<> reorderAttachments(std::shared_ptr<Note> note, int from, int to);
    // The change time is left as it is.
    QCoro::Task<> togglePinNote(std::shared_ptr<Note> note);

    QCoro::Task<std::shared_ptr<Folder>> createFolder(QString name);
    QCoro::Task<> renameFolder(std::shared_ptr<Folder> folder, QString name);
    QCoro::Task<> setFolderAppearance(std::shared_ptr<Folder> folder, Appearance appearance);
    QCoro::Task<> togglePinFolder(std::shared_ptr<Folder> folder);
    // Indices into folders(); to is the final index. Orders become 0, 1, 2… in the new sequence.
    // An index outside the list changes nothing.
    QCoro::Task<> reorderFolders(int from, int to);
    // Removes the album and makes its songs singles; answers their ids for an undo.
    QCoro::Task<QStringList> deleteFolder(std::shared_ptr<Folder> folder);
    // Undo of deleteFolder; writes both stores.
    QCoro::Task<> restoreFolder(std::shared_ptr<Folder> folder, QStringList songIds);

signals:
    void changed();
    // Beside changed() whenever the stored songs or albums changed (a write or a load that
    // replaced them); not for the sort, which is a preference.
    void libraryChanged();
    void loadFailed(const QString& reason);

private:
    bool holdsNote(const QString& id) const;
    void notesChanged(); // the held song list itself changed
    void notifyLibraryChange(); // changed() and libraryChanged()
    // The chained whole-list writes, deferred before the first load, refused after a failed one.
    QCoro::Task<> persistNotes();
    QCoro::Task<> persistFolders();
    QCoro::Task<> persist(SerialWrites& writes, bool& deferred, SerialWrites::Write write);
    LocalDateTime now() const { return m_clock.now(); }

    NoteRepository& m_noteStore;
    AudioStorage& m_audio;
    FolderRepository& m_folderStore;
    Preferences& m_preferences;
    TrashStore& m_trash;
    Clock& m_clock;

    RecordList<Note> m_notes;
    RecordList<Folder> m_folders;
    bool m_loaded = false;
    QString m_loadError;
    NoteSort m_sort = NoteSort::modified;
    SerialWrites m_noteWrites;
    SerialWrites m_folderWrites;
    bool m_notesDeferred = false;
    bool m_foldersDeferred = false;
    NoteChanged m_onNoteChanged;

    quint64 m_notesVersion = 0;
    mutable SortedNotes m_sorted;
    mutable NoteSearchIndex m_search;
};
