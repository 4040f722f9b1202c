/*
 * Holds the songs and albums in memory and keeps two stores in step with them. An operation
 * changes the shared records or the held lists, notifies listeners, and then asks persist for a
 * write of the whole list, so screens show the change before the disk has it. The load state
 * decides what persist does with that request: run it, defer it or refuse it. Reads build new
 * lists that point to the same records. After adding or removing songs, notesChanged must run
 * before the signals, because listeners may call notes() at once.
 */
#include "features/notes/notes_controller.h"

#include "core/async.h"
#include "core/preferences.h"
#include "core/uuid.h"
#include "data/audio_storage.h"
#include "data/trash_store.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// The constructor reads this key and setSort writes it, so both must use the same text.
const QString kSortKey = QStringLiteral("notes.sort");

} // namespace

NotesNotLoadedError::NotesNotLoadedError(const QString& reason)
    : std::runtime_error(
          QStringLiteral("Songs could not be loaded (%1); this change is not saved yet.").arg(reason).toStdString())
{
}

NoteTrashError::NoteTrashError(const QString& reason) : std::runtime_error(reason.toStdString()) {}

// The stores, preferences and clock are kept as references, so they must outlive the controller.
NotesController::NotesController(NoteRepository& notes, AudioStorage& audio, FolderRepository& folders,
                                 Preferences& preferences, TrashStore& trash, Clock& clock, QObject* parent)
    : QObject(parent),
      m_noteStore(notes),
      m_audio(audio),
      m_folderStore(folders),
      m_preferences(preferences),
      m_trash(trash),
      m_clock(clock),
      m_sort(noteSortFromIndex(preferences.getInt(kSortKey).value_or(0)))
{
}

NotesController::~NotesController() = default;

// ---- reads

RecordList<Note> NotesController::notes() const { return m_sorted.get(m_notes, m_notesVersion, m_sort); }

// Names are lower-cased once per album instead of at each comparison. The stable sort keeps albums
// that tie on pin, order and name in their held order, so the result does not jump between calls.
RecordList<Folder> NotesController::folders() const
{
    struct Keyed {
        std::shared_ptr<Folder> folder;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(m_folders.size()));
    for (const std::shared_ptr<Folder>& f : m_folders)
        keyed.push_back({f, f->name.toLower()});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.folder->pinned != b.folder->pinned)
            return a.folder->pinned;
        if (a.folder->order != b.folder->order)
            return a.folder->order < b.folder->order;
        return a.name < b.name;
    });
    RecordList<Folder> out;
    out.reserve(m_folders.size());
    for (const Keyed& k : keyed)
        out.append(k.folder);
    return out;
}

// A linear scan that answers the first song with this id, or nullptr when none is held.
std::shared_ptr<Note> NotesController::byId(const QString& id) const
{
    for (const std::shared_ptr<Note>& note : m_notes)
        if (note->id == id)
            return note;
    return nullptr;
}

// nullopt stands for a song without an album and gives nullptr, as an unknown id does.
std::shared_ptr<Folder> NotesController::folderById(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const std::shared_ptr<Folder>& folder : m_folders)
        if (folder->id == *id)
            return folder;
    return nullptr;
}

// The query is trimmed and lower-cased here because the index expects it so. Album names are
// matched first and passed on as ids: with an album "Blues", the query " BLU " becomes "blu" and
// finds each song in that album, whatever its own text says.
RecordList<Note> NotesController::searchNotes(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    QSet<QString> albums;
    for (const std::shared_ptr<Folder>& folder : m_folders)
        if (folder->name.toLower().contains(q))
            albums.insert(folder->id);
    return m_search.search(notes(), q, albums);
}

// Tags are distinct by exact text but sorted by lower-cased text, so "Rock" and "rock" both stay
// and stand side by side. Among such ties the stable sort keeps the one met first in m_notes
// ahead.
QStringList NotesController::allTags() const
{
    QSet<QString> seen;
    std::vector<std::pair<QString, QString>> keyed; // (lower-cased, tag)
    for (const std::shared_ptr<Note>& note : m_notes)
        for (const QString& tag : note->tags)
            if (!seen.contains(tag)) {
                seen.insert(tag);
                keyed.emplace_back(tag.toLower(), tag);
            }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    out.reserve(static_cast<qsizetype>(keyed.size()));
    for (const auto& k : keyed)
        out.append(k.second);
    return out;
}

// Two empty optionals compare equal, so nullopt counts the songs without an album, with no
// separate case.
int NotesController::noteCountIn(const std::optional<QString>& folderId) const
{
    return static_cast<int>(std::count_if(m_notes.cbegin(), m_notes.cend(), [&](const std::shared_ptr<Note>& note) {
        return note->folderId == folderId;
    }));
}

// Walks notes() rather than m_notes, so the result keeps the pinned-first sorted order; any_of
// adds a song once even when it carries the tag in two spellings.
RecordList<Note> NotesController::notesWithTag(const QString& tag) const
{
    const QString wanted = tag.toLower();
    RecordList<Note> out;
    const auto carries = [&](const QString& t) { return t.toLower() == wanted; };
    for (const std::shared_ptr<Note>& note : notes())
        if (std::any_of(note->tags.cbegin(), note->tags.cend(), carries))
            out.append(note);
    return out;
}

// m_sort is set before the signal so that listeners calling notes() get the new order. The
// preference write is not awaited, and libraryChanged stays silent because no song or album
// changed.
void NotesController::setSort(NoteSort sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    emit changed();
    fireAndForget(m_preferences.setInt(kSortKey, noteSortIndex(sort)));
}

bool NotesController::holdsNote(const QString& id) const { return byId(id) != nullptr; }

// notes() passes this number to m_sorted with the list, which tells it that songs were added,
// removed or replaced.
void NotesController::notesChanged() { ++m_notesVersion; }

void NotesController::notifyLibraryChange()
{
    emit changed();
    emit libraryChanged();
}

// ---- writes

QCoro::Task<> NotesController::persist(SerialWrites& writes, bool& deferred, SerialWrites::Write write)
{
    // The load error is tested before m_loaded: after a failed first load both conditions hold,
    // and the caller must get the error, not a task that looks complete. Both branches set the
    // deferred flag, which load reads later.
    if (!m_loadError.isEmpty()) {
        // The unreadable file is never written; the next successful load writes this state.
        deferred = true;
        return failedTask(std::make_exception_ptr(NotesNotLoadedError(m_loadError)));
    }
    if (!m_loaded) {
        deferred = true;
        return completedTask();
    }
    return writes.run(std::move(write));
}

QCoro::Task<> NotesController::persistNotes()
{
    // The list is read when the write's turn comes, so each write stores the latest state.
    return persist(m_noteWrites, m_notesDeferred, [this]() { return m_noteStore.saveAll(m_notes); });
}

QCoro::Task<> NotesController::persistFolders()
{
    // As with the songs, m_folders is read when the write runs, not when it is queued.
    return persist(m_folderWrites, m_foldersDeferred, [this]() { return m_folderStore.saveAll(m_folders); });
}

QCoro::Task<> NotesController::load()
{
    // Both files are read into locals, so a failure of the second read leaves the held songs as
    // well as the albums untouched.
    RecordList<Note> fileNotes;
    RecordList<Folder> fileFolders;
    try {
        auto readNotes = m_noteStore.loadAll();
        fileNotes = co_await std::move(readNotes);
        auto readFolders = m_folderStore.loadAll();
        fileFolders = co_await std::move(readFolders);
    } catch (...) {
        // Set before the signal, so a slot on loadFailed already finds the reason in loadError().
        m_loadError = describeException(std::current_exception());
        emit loadFailed(m_loadError);
        throw;
    }

    // Until the first load has succeeded, songs and albums made meanwhile join the files' ones;
    // a later load (after a restore) replaces everything, as the user was told it would.
    const bool first = !m_loaded;
    // For an id both in the file and in memory, the file's record wins; only ids the file lacks
    // are appended.
    if (first) {
        const QSet<QString> noteIds = recordIds(fileNotes);
        for (const std::shared_ptr<Note>& note : std::as_const(m_notes))
            if (!noteIds.contains(note->id))
                fileNotes.append(note);
        const QSet<QString> folderIds = recordIds(fileFolders);
        // The highest order in the file, or empty when the file has no albums; an empty top lets
        // the first album from memory keep its order.
        std::optional<qint64> top;
        for (const std::shared_ptr<Folder>& folder : std::as_const(fileFolders))
            top = std::max(top.value_or(folder->order), folder->order);
        for (const std::shared_ptr<Folder>& folder : std::as_const(m_folders)) {
            // With file orders 0 and 3 and albums 0 and 1 made in memory, the first gets 4 and the
            // second 5, because top moves up with each album added. The relative sequence of the
            // new albums is kept.
            if (folderIds.contains(folder->id))
                continue;
            // Its order was given without the file's albums in view: it goes after them.
            if (top && folder->order <= *top)
                folder->order = *top + 1;
            top = folder->order;
            fileFolders.append(folder);
        }
    }
    m_notes = std::move(fileNotes);
    m_folders = std::move(fileFolders);
    // Taken from the merged list, so songs put into an album made before the load keep it.
    const QSet<QString> albums = recordIds(m_folders);
    for (const std::shared_ptr<Note>& note : std::as_const(m_notes))
        if (note->folderId && !albums.contains(*note->folderId))
            note->folderId.reset(); // in memory only, until the next song write
    // Both fields must be set before persistNotes and persistFolders are called below, or persist
    // would defer or refuse those writes again.
    m_loaded = true;
    m_loadError.clear();
    notesChanged();
    notifyLibraryChange();

    // The exchange clears the flags on every successful load, but only the first load writes: a
    // later one has just replaced the lists with the files' content, so there is nothing left to
    // store.
    const bool writeNotes = std::exchange(m_notesDeferred, false) && first;
    const bool writeFolders = std::exchange(m_foldersDeferred, false) && first;
    auto notesWrite = writeNotes ? persistNotes() : completedTask();
    auto foldersWrite = writeFolders ? persistFolders() : completedTask();
    co_await awaitBoth(std::move(notesWrite), std::move(foldersWrite));
}

// The shared pointer is taken by value so that the song stays alive while the coroutine is
// suspended. A failed write throws at the co_await, so the callback is skipped; a write deferred
// before the first load counts as complete, and the callback runs.
QCoro::Task<> NotesController::save(std::shared_ptr<Note> note)
{
    note->updatedAt = now();
    if (!holdsNote(note->id)) {
        m_notes.append(note);
        notesChanged();
    }
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
    if (m_onNoteChanged)
        m_onNoteChanged(note);
}

QCoro::Task<> NotesController::deleteNote(std::shared_ptr<Note> note)
{
    // Trashing moves the recordings away, and the unreadable file that still lists the song
    // would bring it back without them: after a failed load nothing is trashed.
    if (!m_loadError.isEmpty())
        throw NotesNotLoadedError(m_loadError);

    // Positions are noted in ascending order before the removal, so that inserting them again in
    // the same order puts each song back where it was.
    QList<std::pair<qsizetype, std::shared_ptr<Note>>> removed;
    for (qsizetype i = 0; i < m_notes.size(); ++i)
        if (m_notes[i]->id == note->id)
            removed.append({i, m_notes[i]});
    m_notes.removeIf([&](const std::shared_ptr<Note>& n) { return n->id == note->id; });
    notesChanged();
    notifyLibraryChange();

    // The trash entry needs a readable name, so a title of blanks only is shown as "Untitled
    // song".
    const QString trimmed = note->title.trimmed();
    QStringList audio;
    for (const AudioAttachment& a : note->attachments)
        audio.append(a.fileName);
    auto trashing = m_trash.put(note->toJson(), note->id, trimmed.isEmpty() ? QStringLiteral("Untitled song") : trimmed,
                                QStringLiteral("note"), audio);
    const TrashStore::PutResult trashed = co_await std::move(trashing);
    if (!trashed) {
        // Nothing was moved and nothing is written: the song goes back to its place, unless an
        // undo already brought it back.
        if (!holdsNote(note->id)) {
            // The list may have become shorter during the await, so the index is limited to its
            // end: a song from position 5 goes to 3 in a list of three.
            for (const auto& [index, song] : removed)
                m_notes.insert(std::min(index, m_notes.size()), song);
            notesChanged();
            emit changed();
        }
        throw NoteTrashError(trashed.error);
    }
    // The list is written only after the trash entry exists; an interruption between the two
    // leaves the song in both places, not in neither.
    auto writing = persistNotes();
    co_await std::move(writing);
}

// The recordings come back before the song is listed, so listeners do not see it without its
// files. The id is checked after the await because the list can change while the coroutine waits.
QCoro::Task<> NotesController::restore(std::shared_ptr<Note> note)
{
    auto taking = m_trash.takeBack(note->id);
    co_await std::move(taking);
    if (!holdsNote(note->id)) {
        m_notes.append(note);
        notesChanged();
    }
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
}

QCoro::Task<std::shared_ptr<Note>> NotesController::duplicate(std::shared_ptr<Note> note)
{
    // Copied by value because the held song can be edited while the recordings are being copied;
    // the new song then has the state of the moment of the call.
    const Note source = *note;
    QList<AudioAttachment> copies;
    for (const AudioAttachment& a : source.attachments) {
        auto copying = m_audio.duplicate(a.fileName);
        const QString name = co_await std::move(copying);
        // Each attachment gets its own id and file name, so the two songs share no recording; only
        // duration and label are carried over.
        copies.append(AudioAttachment{
            .id = newUuid(), .createdAt = now(), .fileName = name, .durationMs = a.durationMs, .label = a.label});
    }
    // " Dawn " becomes "Dawn (copy)" and a blank title becomes "Untitled (copy)".
    const QString trimmed = source.title.trimmed();
    // One reading of the clock serves both times, so a fresh copy has equal createdAt and
    // updatedAt.
    const LocalDateTime stamp = now();
    auto copy = std::make_shared<Note>(Note{
        .id = newUuid(),
        .title = trimmed.isEmpty() ? QStringLiteral("Untitled (copy)") : trimmed + QStringLiteral(" (copy)"),
        .body = source.body,
        .lyrics = source.lyrics,
        .attachments = copies,
        .folderId = source.folderId,
        .appearance = source.appearance,
        .key = source.key,
        .capo = source.capo,
        .timeSignature = source.timeSignature,
        .tags = source.tags,
        .pinned = false,
        .finished = false,
        .versions = {},
        .writers = {},
        .createdAt = stamp,
        .updatedAt = stamp,
    });
    m_notes.append(copy);
    notesChanged();
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
    co_return copy;
}

QCoro::Task<> NotesController::moveNote(std::shared_ptr<Note> note, std::optional<QString> folderId)
{
    // Only the record's field changes, not the list, so notesChanged is not needed.
    note->folderId = std::move(folderId);
    note->updatedAt = now();
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
}

QCoro::Task<> NotesController::reorderAttachments(std::shared_ptr<Note> note, int from, int to)
{
    const qsizetype count = note->attachments.size();
    if (from < 0 || from >= count || to < 0 || to >= count)
        co_return;
    // Moving 0 to 2 turns A, B, C into B, C, A.
    note->attachments.move(from, to);
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
}

QCoro::Task<> NotesController::togglePinNote(std::shared_ptr<Note> note)
{
    note->pinned = !note->pinned;
    notifyLibraryChange();
    auto writing = persistNotes();
    co_await std::move(writing);
}

// ---- albums

QCoro::Task<std::shared_ptr<Folder>> NotesController::createFolder(QString name)
{
    // A new album goes after the others: orders 0 and 4 give 5, and the first album gets 0.
    std::optional<qint64> top;
    for (const std::shared_ptr<Folder>& f : std::as_const(m_folders))
        top = std::max(top.value_or(f->order), f->order);
    auto folder = std::make_shared<Folder>(Folder{
        .id = newUuid(),
        .name = name.trimmed(),
        .createdAt = now(),
        .appearance = Appearance::empty(),
        .pinned = false,
        .order = top ? *top + 1 : 0,
    });
    m_folders.append(folder);
    notifyLibraryChange();
    auto writing = persistFolders();
    co_await std::move(writing);
    co_return folder;
}

QCoro::Task<> NotesController::renameFolder(std::shared_ptr<Folder> folder, QString name)
{
    folder->name = name.trimmed();
    notifyLibraryChange();
    auto writing = persistFolders();
    co_await std::move(writing);
}

QCoro::Task<> NotesController::setFolderAppearance(std::shared_ptr<Folder> folder, Appearance appearance)
{
    folder->appearance = std::move(appearance);
    notifyLibraryChange();
    auto writing = persistFolders();
    co_await std::move(writing);
}

QCoro::Task<> NotesController::togglePinFolder(std::shared_ptr<Folder> folder)
{
    folder->pinned = !folder->pinned;
    notifyLibraryChange();
    auto writing = persistFolders();
    co_await std::move(writing);
}

QCoro::Task<> NotesController::reorderFolders(int from, int to)
{
    RecordList<Folder> sorted = folders();
    if (from < 0 || from >= sorted.size() || to < 0 || to >= sorted.size())
        co_return;
    sorted.move(from, to);
    // The sorted list is a copy, but its pointers lead to the held albums, so setting order here
    // changes those. Orders 3, 5, 9 with the last moved to the front become 1, 2 and 0.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        sorted[i]->order = i;
    notifyLibraryChange();
    auto writing = persistFolders();
    co_await std::move(writing);
}

QCoro::Task<QStringList> NotesController::deleteFolder(std::shared_ptr<Folder> folder)
{
    // A copy of the id, used for both the removal and the comparison with each song's album.
    const QString id = folder->id;
    m_folders.removeIf([&](const std::shared_ptr<Folder>& f) { return f->id == id; });
    QStringList songs;
    for (const std::shared_ptr<Note>& note : std::as_const(m_notes))
        if (note->folderId == id) {
            note->folderId.reset(); // the change time stays: moving out is not an edit of the song
            songs.append(note->id);
        }
    notifyLibraryChange();
    auto foldersWrite = persistFolders();
    // When no song was in the album the song store has nothing new, so its write is left out.
    auto notesWrite = songs.isEmpty() ? completedTask() : persistNotes();
    co_await awaitBoth(std::move(foldersWrite), std::move(notesWrite));
    co_return songs;
}

QCoro::Task<> NotesController::restoreFolder(std::shared_ptr<Folder> folder, QStringList songIds)
{
    if (!folderById(folder->id))
        m_folders.append(folder);
    // Songs from the list that are no longer held are passed over, since the loop goes through the
    // held songs and not the ids.
    const QSet<QString> ids(songIds.cbegin(), songIds.cend());
    for (const std::shared_ptr<Note>& note : std::as_const(m_notes))
        if (ids.contains(note->id))
            note->folderId = folder->id;
    notifyLibraryChange();
    auto foldersWrite = persistFolders();
    auto notesWrite = persistNotes();
    co_await awaitBoth(std::move(foldersWrite), std::move(notesWrite));
}

QCoro::Task<> NotesController::settleWrites()
{
    // An empty write queued last ends only after every write queued before it.
    const SerialWrites::Write nothing = []() { return completedTask(); };
    co_await m_noteWrites.run(nothing);
    co_await m_folderWrites.run(nothing);
    // The chains are emptied before the stores are asked: a write still waiting in a chain has not
    // reached its store, which could therefore seem idle too early.
    co_await m_noteStore.writesSettled();
    co_await m_folderStore.writesSettled();
}
