/*
 * Checks audio import from the home page and from an album, then the search page and the routes of
 * the Songs space. The import tests queue file paths as the dialog's answer, click the import
 * button, and run the clock until the expected messages have appeared. They then compare those
 * messages with the records in notes.json and the files in recordings. The search and route tests
 * use recording factories in place of the editor, so opening a song leaves a line of text to
 * compare.
 */
#include "songs_home_fixture.h"

#include "features/notes/screens/folder_notes_screen.h"
#include "features/notes/screens/notes_search_screen.h"
#include "features/notes/screens/songs_routes.h"
#include "kit/ui/snack_bar_host.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

class ImportTest : public SongsUiTest
{
protected:
    // Needs ffmpeg on the path; if it cannot be started, execute answers a negative code and the
    // check fails. The suffix of the name decides the encoding, and -y overwrites an existing
    // file.
    QString sine(const QString& name, double seconds)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        EXPECT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=330:duration=%1").arg(seconds), path}),
            0);
        return path;
    }
    QList<QJsonObject> notesOnDisk() const { return records(QStringLiteral("notes.json")); }
    QStringList messages;
    // Call this before the click under test, since only bars on show at a tick are noted. A text
    // equal to the last one noted is not added again, so a bar that stays up for many ticks counts
    // once.
    void watchMessages()
    {
        // Every bar shown, in order (the first one is replaced by the last).
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const QString t = snackText();
            if (!t.isEmpty() && (messages.isEmpty() || messages.last() != t))
                messages << t;
        });
        timer.start(1);
    }
    // Declared after messages, so it is destroyed first and cannot fire into a list that is gone.
    QTimer timer;
};

} // namespace

TEST_F(ImportTest, EachPickedFileBecomesASongNamedAfterItWithItsLength)
{
    loadAll();
    openHome();
    watchMessages();
    scope.files->queueOpen({sine(QStringLiteral("Verse idea.m4a"), 2.0)});
    click(QStringLiteral("songsHome.import"));
    runUntil([&] { return messages.contains(QStringLiteral("Imported 1 song.")); });
    EXPECT_EQ(messages, (QStringList{"Importing 1 snippet…", "Imported 1 song."}));
    ASSERT_EQ(scope.files->openCalls().size(), 1);
    EXPECT_EQ(scope.files->openCalls()[0].group.label, QStringLiteral("Audio"));
    EXPECT_TRUE(scope.files->openCalls()[0].multiple);
    ASSERT_EQ(notesOnDisk().size(), 1);
    const QJsonObject song = notesOnDisk()[0];
    EXPECT_EQ(song.value(QStringLiteral("title")).toString(), QStringLiteral("Verse idea"));
    // Importing from the home page puts the song in no album, which is stored as null.
    EXPECT_TRUE(song.value(QStringLiteral("folderId")).isNull());
    const QJsonArray takes = song.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(takes.size(), 1);
    const QJsonObject take = takes[0].toObject();
    EXPECT_EQ(take.value(QStringLiteral("label")).toString(), QStringLiteral("Verse idea"));
    // The copy gets a generated name and keeps only the suffix; the picked name lives on in the
    // title and label.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^imp_\\d+_\\d+\\.m4a$")).match(take.value(QStringLiteral("fileName")).toString()).hasMatch())
        << take.value(QStringLiteral("fileName")).toString().toStdString();
    // Encoding may pad the sound a little, so 1900 to 2100 ms passes for the two seconds asked
    // for.
    EXPECT_NEAR(take.value(QStringLiteral("durationMs")).toInteger(), 2000, 100);
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/recordings/") + take.value(QStringLiteral("fileName")).toString()));

    // A cancelled dialog does nothing.
    snackBars->hideCurrent();
    // The old bar must be gone before the list is cleared. With an empty list the watcher notes
    // whatever text is showing, and the check below would fail.
    advance(1000);
    messages.clear();
    scope.files->queueOpen({});
    click(QStringLiteral("songsHome.import"));
    // The condition holds at once, so the waiting loop is skipped and the page is only settled
    // twice.
    runUntil([] { return true; });
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(notesOnDisk().size(), 1);
}

TEST_F(ImportTest, FromAnAlbumDamagedFilesCountAndVanishedOnesAreSkipped)
{
    loadAll();
    const auto demos = addAlbum(QStringLiteral("Demos"));
    pushPage(new FolderNotesScreen(scope, demos->id), QStringLiteral("album"));
    watchMessages();
    // A file that exists but holds no playable sound. It can be copied, so it counts as imported,
    // with a length of 0.
    QFile junk(home.path() + QStringLiteral("/x.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, '\x13'));
    junk.close();
    // Three cases in one pick: x.mp3 is damaged, gone.wav was never created and b.wav is sound.
    // That gives two imported and one skipped.
    scope.files->queueOpen({junk.fileName(), home.path() + QStringLiteral("/gone.wav"), sine(QStringLiteral("b.wav"), 0.5)});
    click(QStringLiteral("folderNotes.import"));
    // Waits for two different texts, the opening one and the result.
    runUntil([&] { return messages.size() >= 2; });
    EXPECT_EQ(messages, (QStringList{"Importing 3 snippets…", "Imported 2 — 1 skipped (couldn’t copy or save them)."}));
    ASSERT_EQ(notesOnDisk().size(), 2);
    // Songs are told apart by title, so the test does not depend on their order in the file.
    for (const QJsonObject& song : notesOnDisk()) {
        EXPECT_EQ(song.value(QStringLiteral("folderId")).toString(), demos->id);
        if (song.value(QStringLiteral("title")).toString() == QLatin1String("x")) {
            EXPECT_EQ(song.value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("durationMs")).toInteger(), 0);
        }
    }
}

TEST_F(SongsUiTest, SearchPageSaysWhyEachSongMatched)
{
    seedLibrary(false);
    recordRoutes();
    // The songs of "Live set" outlive their album; "Glass house" is used below to show where they
    // go.
    await(scope.notes().deleteFolder(albums[QStringLiteral("Live set")]));
    auto* page = new NotesSearchScreen(scope);
    pushPage(page, QStringLiteral("search"));
    // The keyboard's focus, not only the page's memory of it: the navigator must leave it there.
    EXPECT_EQ(QApplication::focusWidget(), page->field());
    EXPECT_EQ(page->field()->placeholderText(), QStringLiteral("Search songs, lyrics, notes, albums…"));
    // Blanks alone count as no query, so the opening hint stays, yet the clear button shows
    // because the field is not empty.
    page->field()->setText(QStringLiteral("   "));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("centered.title")), QStringLiteral("Search your songs"));
    EXPECT_TRUE(find(QStringLiteral("songSearch.clear"))->isVisible());

    auto matchOf = [&](const QString& title) {
        QWidget* tile = find(QStringLiteral("resultTile.") + songs[title]->id);
        return tile ? tile->findChild<QWidget*>(QStringLiteral("resultTile.match"))->accessibleName() : QStringLiteral("<none>");
    };
    auto albumOf = [&](const QString& title) {
        QWidget* tile = find(QStringLiteral("resultTile.") + songs[title]->id);
        return tile ? tile->findChild<QLabel*>(QStringLiteral("resultTile.album"))->text() : QStringLiteral("<none>");
    };
    // Lower case on purpose: it must find "Harbour" in the notes of "Second verse". "Harbour
    // lights" has the word in both title and lyrics, and its tile names the lyrics.
    page->field()->setText(QStringLiteral("harbour"));
    settle();
    EXPECT_EQ(matchOf(QStringLiteral("Second verse")), QStringLiteral("CONCEPTS  Maybe for Harbour lights"));
    EXPECT_TRUE(matchOf(QStringLiteral("Harbour lights")).startsWith(QStringLiteral("LYRICS  ")));
    // This word is only in the title, so the tile is marked SONG and shows the song's notes as its
    // text.
    page->field()->setText(QStringLiteral("glass"));
    settle();
    EXPECT_EQ(matchOf(QStringLiteral("Glass house")), QStringLiteral("SONG  Bridge needs work"));
    EXPECT_EQ(albumOf(QStringLiteral("Glass house")), QStringLiteral("Singles")) << "its album was deleted";
    click(QStringLiteral("resultTile.") + songs[QStringLiteral("Glass house")]->id);
    EXPECT_EQ(pushed, QStringList{QStringLiteral("songEditor Glass house - 0")});
    navigator->pop();
    settle();
    page->field()->setText(QStringLiteral("zzzz"));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("centered.title")), QStringLiteral("No matches"));
    click(QStringLiteral("songSearch.clear"));
    EXPECT_EQ(page->field()->text(), QString());
    EXPECT_EQ(textOf(QStringLiteral("centered.title")), QStringLiteral("Search your songs"));
}

TEST_F(SongsUiTest, SongsRoutesOpenTheSpaceAndNewSongs)
{
    loadAll();
    // Puts the recording editor in place before newIdea is called, which opens its page through
    // that route.
    recordRoutes();
    AppRoutes& routes = scope.appRoutes;
    registerSongsRoutes(routes, scope);
    ASSERT_TRUE(routes.songsSpace);
    ASSERT_TRUE(routes.newIdea);
    QWidget* space = routes.songsSpace();
    ASSERT_NE(qobject_cast<SongsHomeScreen*>(space), nullptr);
    pushPage(space, QStringLiteral("songs"));
    routes.newIdea(space, QString(), true);
    settle();
    routes.newIdea(space, QStringLiteral("album-1"), false);
    settle();
    EXPECT_EQ(pushed, (QStringList{"songEditor <new> - 1", "songEditor <new> album-1 0"}));
    // The space and the two editors make three; the fourth page was there before them.
    EXPECT_EQ(navigator->depth(), 4);
    EXPECT_NE(find(QStringLiteral("route.songEditor")), nullptr);
}
