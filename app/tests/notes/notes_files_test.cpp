/*
 * Runs NotesController over real JSON files in a temporary data folder, to check what ends up on
 * disk when a load fails, when a file is replaced between two loads and when a song names an album
 * that does not exist. Each test writes its files first, then makes the controller and loads it,
 * and reads the files back on their own path, without the controller. That way the state in memory
 * and the state on disk can be compared separately.
 */
#include "notes_fixture.h"

#include "data/repositories.h"

using namespace notestest;

namespace {

// The controller over the real store files of a temporary data folder.
class NotesFiles : public TempHomeTest
{
protected:
    // This only builds the controller. Each test calls load() itself, because the failing load is
    // part of what is tested.
    NotesController& make()
    {
        controller = std::make_unique<NotesController>(noteStore, audio, folderStore, preferences, trash, clock);
        return *controller;
    }
    QString path(const char* name) const { return home.dataDir() + QLatin1Char('/') + QLatin1String(name); }
    // Replaces the whole file with an array in the records' own JSON form, bypassing the
    // controller.
    template<class T>
    void store(const char* name, const QList<T>& records)
    {
        Json array = Json::array();
        for (const T& r : records)
            array.push_back(r.toJson());
        writeFile(path(name), QByteArray::fromStdString(jsonwrite::dump(array)));
    }
    Json stored(const char* name) const
    {
        const QByteArray bytes = readFile(path(name));
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    }
    QStringList storedIds(const char* name) const
    {
        QStringList ids;
        for (const Json& r : stored(name))
            ids.append(QString::fromStdString(r["id"].get<std::string>()));
        return ids;
    }

    // Members are built in this order and destroyed in reverse: the clock has to exist before
    // audio and trash, and the controller goes before the stores it was given.
    ManualClock clock{day(10)};
    InMemoryPreferences preferences;
    AudioStorage audio{home.dataDir(), clock};
    TrashStore trash{home.dataDir(), clock};
    JsonNoteRepository noteStore{home.dataDir()};
    JsonFolderRepository folderStore{home.dataDir()};
    std::unique_ptr<NotesController> controller;
};

TEST_F(NotesFiles, AnUnreadableSongFileIsNeverWrittenAndARepairedOneGetsTheChanges)
{
    // The text breaks off in the middle of an object, so parsing it must fail.
    writeFile(path("notes.json"), "[{\"id\":");
    store("folders.json", QList<Folder>{album("f1", "One")});
    const QByteArray notesBefore = readFile(path("notes.json"));
    const QByteArray foldersBefore = readFile(path("folders.json"));
    NotesController& notes = make();
    EXPECT_ANY_THROW(await(notes.load()));
    EXPECT_TRUE(notes.loadError().startsWith(QStringLiteral("notes.json: "))) << str(notes.loadError());

    EXPECT_THROW(await(notes.createFolder("New")), NotesNotLoadedError);
    // The album file itself was readable, but it too stays untouched while the songs are not
    // loaded.
    EXPECT_EQ(readFile(path("folders.json")), foldersBefore);
    try {
        await(notes.save(std::make_shared<Note>(song("meanwhile", "written meanwhile"))));
        // Reached only when save() did not throw. Without this line a save that wrongly succeeds
        // would pass unnoticed.
        ADD_FAILURE() << "the save did not fail";
    } catch (const NotesNotLoadedError& e) {
        const QString text = QString::fromUtf8(e.what());
        // Only the start and the end are compared, because the parser's own wording stands between
        // them.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Songs could not be loaded (notes.json: "))) << e.what();
        EXPECT_TRUE(text.endsWith(QStringLiteral("); this change is not saved yet."))) << e.what();
    }
    EXPECT_EQ(readFile(path("notes.json")), notesBefore);

    store("notes.json", QList<Note>{song("file", "from the file")});
    await(notes.load());
    // The songs of the file come first, and the one held since the refused save is added behind
    // them and written by the load.
    EXPECT_EQ(storedIds("notes.json"), QStringList({"file", "meanwhile"}));
    ASSERT_EQ(stored("folders.json").size(), 2u);
    EXPECT_EQ(stored("folders.json")[1]["name"], "New");
}

TEST_F(NotesFiles, ALoadAfterARestoreHoldsExactlyTheRestoredSongs)
{
    store("notes.json", QList<Note>{song("a"), song("b")});
    NotesController& notes = make();
    await(notes.load());
    await(notes.save(std::make_shared<Note>(song("new", "added"))));
    ASSERT_EQ(storedIds("notes.json"), QStringList({"a", "b", "new"}));

    // Swaps the file behind the controller's back, as a restore does.
    store("notes.json", QList<Note>{song("restored")});
    await(notes.load());
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"restored"}));
    EXPECT_EQ(idsOf(notes.notes()), QStringList({"restored"}));
    // Pinning forces a write, which shows that the songs held before do not find their way back
    // into the file.
    await(notes.togglePinNote(notes.byId("restored")));
    EXPECT_EQ(storedIds("notes.json"), QStringList({"restored"}));
}

TEST_F(NotesFiles, ASongOfAMissingAlbumIsASingleButTheFileKeepsTheIdUntilTheNextWrite)
{
    Note lost = song("lost");
    lost.folderId = QStringLiteral("gone");
    store("notes.json", QList<Note>{lost, song("other")});
    NotesController& notes = make();
    await(notes.load());
    EXPECT_EQ(notes.byId("lost")->folderId, std::nullopt);
    EXPECT_EQ(notes.noteCountIn(std::nullopt), 2);
    EXPECT_EQ(stored("notes.json")[0]["folderId"], "gone");

    // Saving a different song is enough, since a save writes the whole list and with it the
    // repaired album id of "lost".
    await(notes.save(notes.byId("other")));
    EXPECT_TRUE(stored("notes.json")[0]["folderId"].is_null());
}

} // namespace
