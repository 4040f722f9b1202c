/*
 * Tests when the song editor writes a song: on the autosave delay after a change, and on leaving
 * the page. Time passes only through advance(), so the tests can stand one millisecond before a
 * write and then step onto it. What was written is read back from the stored songs, the lyrics
 * history and the trash, and a changed updatedAt reveals a write even where the text is the same.
 * The LeaveStep cases share one body and differ in how the song came about, what is done to it and
 * what must remain.
 */
#include "song_editor_fixture.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QTest>

#include <functional>

namespace {

// The dereference needs a day that exists in March.
LocalDateTime march(int day) { return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = 10}); }

// updatedAt is a fixed day that the tests compare with: a stored song that still has it was not
// written again.
Note harbourLights()
{
    return Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Harbour Lights"),
        .body = QStringLiteral("A ferry at night"), .lyrics = QStringLiteral("[Verse]\n[C]Salt on the window"),
        .key = QStringLiteral("C"), .createdAt = march(1), .updatedAt = march(2)};
}

// A missing song or field gives an empty string rather than a failure.
QString storedUpdatedAt(const QJsonObject& song) { return song.value(QStringLiteral("updatedAt")).toString(); }

} // namespace

TEST_F(SongEditorTest, ANewSongIsWrittenOnce900MsAfterTheLastKeystrokeAndShowsSavedForTwoSeconds)
{
    open();
    EXPECT_TRUE(editor->isEditingLyrics());
    // "delete" is not in the menu yet; it appears below, once the song has been written.
    EXPECT_EQ(editor->menuValues(), (QStringList{QStringLiteral("studio"), QStringLiteral("share"),
        QStringLiteral("sections"), QStringLiteral("snapshot"), QStringLiteral("writers"), QStringLiteral("duplicate")}));
    auto* title = find<QLineEdit>(QStringLiteral("songEditor.title"));
    typeInto(title, QStringLiteral("Fi"));
    advance(500);
    typeInto(title, QStringLiteral("re"));
    // The second typing starts the delay anew. "re" comes at 500 ms, so nothing is stored at 1399
    // ms, and the write falls at 1400 ms rather than 900.
    advance(899);
    EXPECT_TRUE(storedSongs().isEmpty());
    advance(1);
    ASSERT_EQ(storedSongs().size(), 1);
    EXPECT_EQ(storedSongs().first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Fire"));
    EXPECT_TRUE(editor->showsSavedBadge());
    EXPECT_TRUE(editor->menuValues().contains(QStringLiteral("delete")));
    advance(2000);
    EXPECT_FALSE(editor->showsSavedBadge());

    // A section chip writes its header into the lyrics, and that change is written like typing.
    click(QStringLiteral("songEditor.section.Chorus"));
    EXPECT_TRUE(editor->lyricsController().text().contains(QStringLiteral("[Chorus]")));
    advance(900);
    EXPECT_TRUE(storedSongs().first().toObject().value(QStringLiteral("lyrics")).toString().contains(QStringLiteral("[Chorus]")));

    // Leaving after the write has nothing left to write.
    const QString written = storedUpdatedAt(storedSongs().first().toObject());
    // The minute in between gives a needless write on leaving a different updatedAt, which the
    // last check would catch.
    advance(60000);
    leave();
    ASSERT_EQ(storedSongs().size(), 1);
    EXPECT_EQ(storedUpdatedAt(storedSongs().first().toObject()), written);
}

TEST_F(SongEditorTest, CaretMovesArmNothingAndATypoUndoneWithinTheDelayIsWrittenOnceUnchanged)
{
    store({harbourLights()});
    open(held(QStringLiteral("s1")));
    // Sets the same text with another caret position, so the controller changes but the song does
    // not.
    editor->lyricsController().setValue(editor->lyricsController().text(), TextSelection::collapsed(4));
    editor->lyricsController().setValue(editor->lyricsController().text(), TextSelection::collapsed(9));
    EXPECT_FALSE(editor->isAutosavePending());

    auto* title = find<QLineEdit>(QStringLiteral("songEditor.title"));
    typeInto(title, QStringLiteral("x"));
    QTest::keyClick(title, Qt::Key_Backspace);
    settle();
    // The first keystroke's timer keeps running: the song is written once, as it was.
    EXPECT_TRUE(editor->isAutosavePending());
    advance(900);
    const QJsonObject song = storedSong(QStringLiteral("s1"));
    EXPECT_EQ(song.value(QStringLiteral("title")).toString(), QStringLiteral("Harbour Lights"));
    // The title is back to what it was, so only the new updatedAt proves that the write took
    // place.
    EXPECT_NE(storedUpdatedAt(song), march(2).toIsoString());
    EXPECT_FALSE(editor->isAutosavePending());
}

TEST_F(SongEditorTest, RewrittenLyricsKeepTheOldTextInTheHistoryAtTheNextWrite)
{
    store({harbourLights()});
    open(held(QStringLiteral("s1")));
    editor->lyricsController().setText(QStringLiteral("[Chorus]\nLights on the water"));
    advance(900);
    // Searches the whole history as compact JSON, whatever its structure. Only single lines are
    // looked for, because JSON escapes the line breaks inside the lyrics.
    const QByteArray history = QJsonDocument(lyricsHistoryFile()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(history.contains("Salt on the window")) << history.toStdString();
    // The history gets the text that was replaced; the new lyrics are only in the song itself.
    EXPECT_FALSE(history.contains("Lights on the water"));
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("lyrics")).toString(),
        QStringLiteral("[Chorus]\nLights on the water"));
}

// What leaving the page writes, for the ways a user leaves a song.
struct LeaveCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool stored; // the song is in notes.json before the editor opens
    // Read only when stored is false; a stored song is always opened from the store.
    bool passedIn; // the caller made the song (a prompt's song counts as existing)
    // Runs on the open editor, 100 ms before the page is left.
    std::function<void(SongEditorTest&)> act;
    std::function<void(SongEditorTest&)> check;
};

// The cases get the running fixture by reference, so the members they use must be accessible from
// outside the class.
class LeaveStep : public SongEditorTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(LeaveStep, WritesWhatIsUnsavedAndNothingElse)
{
    const LeaveCase& c = GetParam();
    if (c.stored)
        store({harbourLights()});
    // Stays null for a new song, which the editor then has to make itself.
    std::shared_ptr<Note> note;
    if (c.stored)
        note = held(QStringLiteral("s1"));
    else if (c.passedIn)
        note = std::make_shared<Note>(Note{.id = QStringLiteral("p1"), .body = QStringLiteral("Write about a lighthouse"),
            .createdAt = march(5), .updatedAt = march(5)});
    open(note);
    c.act(*this);
    // Well short of the 900 ms delay, so it is leave() that has to write the change, not the
    // timer.
    advance(100);
    leave();
    // Longer than the autosave delay, so a timer that outlived the page would fire before the
    // check and show its write.
    advance(1000);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(SongEditor, LeaveStep,
    ::testing::Values(
        LeaveCase{"untouchedNew", false, false, [](SongEditorTest&) {},
            [](SongEditorTest& t) {
                EXPECT_TRUE(t.storedSongs().isEmpty());
                EXPECT_TRUE(t.trashFiles().isEmpty());
            }},
        LeaveCase{"typedNew", false, false,
            [](SongEditorTest& t) { t.typeInto(t.find<QLineEdit>(QStringLiteral("songEditor.title")), QStringLiteral("Ember")); },
            [](SongEditorTest& t) {
                ASSERT_EQ(t.storedSongs().size(), 1);
                EXPECT_EQ(t.storedSongs().first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Ember"));
            }},
        LeaveCase{"unchangedExisting", true, true,
            [](SongEditorTest& t) {
                t.editor->lyricsController().setValue(t.editor->lyricsController().text(), TextSelection::collapsed(3));
            },
            [](SongEditorTest& t) {
                // Moving the caret is no change, so the song keeps its old updatedAt.
                EXPECT_EQ(storedUpdatedAt(t.storedSong(QStringLiteral("s1"))), march(2).toIsoString());
            }},
        LeaveCase{"keyOnlyWithinTheDelay", true, true,
            [](SongEditorTest& t) { t.editor->keyController().setText(QStringLiteral("Am")); },
            [](SongEditorTest& t) {
                EXPECT_EQ(t.storedSong(QStringLiteral("s1")).value(QStringLiteral("key")).toString(), QStringLiteral("Am"));
            }},
        LeaveCase{"emptiedExisting", true, true,
            [](SongEditorTest& t) {
                // The key "C" stays set: a song with no title, body or lyrics counts as empty even
                // if it has a key.
                t.editor->titleController().clear();
                t.editor->bodyController().clear();
                t.editor->lyricsController().setText(QString());
            },
            [](SongEditorTest& t) {
                EXPECT_TRUE(t.storedSongs().isEmpty());
                // A song that was stored goes to the trash under its id instead of just
                // disappearing.
                EXPECT_EQ(t.trashFiles(), QStringList{QStringLiteral("s1.json")});
            }},
        LeaveCase{"emptiedPromptSong", false, true,
            [](SongEditorTest& t) { t.editor->bodyController().clear(); },
            [](SongEditorTest& t) {
                // Its body was all this song had, and it was never stored, so emptying it leaves
                // neither a song nor a trash file.
                EXPECT_TRUE(t.storedSongs().isEmpty());
                EXPECT_TRUE(t.trashFiles().isEmpty());
            }}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });
