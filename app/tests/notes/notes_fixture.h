/*
 * Shared ground for the notes tests: short builders for songs, albums and recordings, small file
 * helpers, and the NotesTest fixture. The fixture puts a NotesController over scripted in-memory
 * stores, while recordings and trash use a temporary folder on disk. A test either calls loaded()
 * with its records, or fills the stores and calls make() when it wants to control the load itself.
 */
#pragma once

#include "features/notes/notes_controller.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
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

namespace notestest {

inline std::string str(const QString& s) { return s.toStdString(); }

// Noon of a day in March 2026, local time.
inline LocalDateTime day(int d, int minute = 0)
{
    // The result is dereferenced unchecked, so d must be a day that March has.
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = d, .hour = 12, .minute = minute});
}

// created and updated are days in March. Their default of 1 lies before the fixture's clock at day
// 10, so a stamp set by the controller stands out.
inline Note song(const QString& id, const QString& title = {}, int created = 1, int updated = 1)
{
    return Note{.id = id, .title = title, .createdAt = day(created), .updatedAt = day(updated)};
}

inline Folder album(const QString& id, const QString& name, qint64 order = 0, bool pinned = false)
{
    return Folder{.id = id, .name = name, .createdAt = day(1), .pinned = pinned, .order = order};
}

inline AudioAttachment recording(const QString& fileName)
{
    return AudioAttachment{.id = QStringLiteral("att-") + fileName, .createdAt = day(1), .fileName = fileName};
}

// Accepts lists of records as well as lists of pointers to records. The requires test picks the
// arrow form at compile time when the element supports it.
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

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders and replaces old content. A file that cannot be opened is skipped
// silently, so the test notices only through its later checks.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A controller over in-memory stores that record every save, with the real recordings folder
// and trash of a temporary data folder, and a clock that stands still unless moved.
class NotesTest : public TempHomeTest
{
protected:
    // May be called more than once in a test. The old controller is replaced, but the stores,
    // their recorded saves and noteChanged carry on.
    NotesController& make()
    {
        controller = std::make_unique<NotesController>(noteStore, audio, folderStore, preferences, trash, clock);
        controller->setOnNoteChanged([this](const std::shared_ptr<Note>& n) { noteChanged.append(n->id); });
        return *controller;
    }
    // Made and loaded with these songs and albums in the files.
    NotesController& loaded(QList<Note> notes = {}, QList<Folder> folders = {})
    {
        // The records must be in the stores before load() reads them.
        noteStore.setRecords(std::move(notes));
        folderStore.setRecords(std::move(folders));
        make();
        await(controller->load());
        return *controller;
    }
    QString data() const { return home.dataDir(); }
    QString live(const QString& name) const { return data() + QStringLiteral("/recordings/") + name; }
    QString trashed(const QString& name) const { return data() + QStringLiteral("/trash/recordings/") + name; }

    ManualClock clock{day(10)};
    InMemoryPreferences preferences;
    AudioStorage audio{data(), clock};
    TrashStore trash{data(), clock};
    ScriptedRepository<Note> noteStore;
    ScriptedRepository<Folder> folderStore;
    // Declared after the stores, clock and folders it works with, so that it is destroyed before
    // them.
    std::unique_ptr<NotesController> controller;
    QStringList noteChanged; // ids handed to the note-changed callback, in order
};

} // namespace notestest
