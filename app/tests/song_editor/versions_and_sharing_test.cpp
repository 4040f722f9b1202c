// The menu's versions, section arrangement, writers, sharing and the studio hand-off, through the
// editor on the manual clock over real stores.
#include "song_editor_fixture.h"

#include "features/notes/screens/editor/song_more_sheets.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {

// The fields must form a real date and time, since the result is dereferenced unchecked.
LocalDateTime march(int day, int hour = 10, int minute = 0)
{
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = hour, .minute = minute});
}

// Versions are listed newest first, so index 0 is "Version 2". The current lyrics, "Words C",
// differ from both, which lets a test tell which text ended up where.
Note versioned()
{
    return Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .lyrics = QStringLiteral("Words C"),
        .versions = {NoteVersion{QStringLiteral("Version 2"), QStringLiteral("Words B"), march(3, 9, 5)},
            NoteVersion{QStringLiteral("Version 1"), QStringLiteral("Words A"), march(2)}},
        .createdAt = march(1), .updatedAt = march(2)};
}

// Keeps the order of the file, so comparing the list also checks where a new version was inserted.
QStringList storedVersionLabels(const QJsonObject& song)
{
    QStringList labels;
    for (const auto& v : song.value(QStringLiteral("versions")).toArray())
        labels << v.toObject().value(QStringLiteral("label")).toString();
    return labels;
}

} // namespace

TEST(SongMoreSheets, ArrangedLyricsShareTextTotalsAndTimes)
{
    // The text mixes what the splitter has to cope with: words before the first header, a header
    // written with a colon, one in brackets, and blank or space-only lines around them.
    const QString lyrics = QStringLiteral("Before it all\n\nChorus:\nla [G]la\n\n\n[Verse 1]\n  \n[Am]salt on the window\n");
    const QList<LyricSection> sections = splitSections(lyrics);
    ASSERT_EQ(sections.size(), 3);
    // Text before the first header forms a section of its own with no label. arrangedLyrics
    // therefore writes no header line for it.
    EXPECT_FALSE(sections[0].label);
    // The subtitle skips the blank line and drops the chord mark, so "[Am]salt on the window" is
    // shown without "[Am]".
    EXPECT_EQ(sectionSubtitle(sections[2].body), QStringLiteral("salt on the window"));
    // The index list gives the new order. Labels come out in brackets whatever their original
    // form, so "Chorus:" becomes "[Chorus]", and one blank line separates the blocks.
    EXPECT_EQ(arrangedLyrics(sections, {0, 1, 2}),
        QStringLiteral("Before it all\n\n[Chorus]\n") + sections[1].body + QStringLiteral("\n\n[Verse 1]\n") + sections[2].body);
    EXPECT_TRUE(arrangedLyrics(sections, {2, 1, 0}).startsWith(QStringLiteral("[Verse 1]\n")));

    struct Share {
        const char* name;
        QString title, concepts, lyrics, text;
    };
    // Parts are trimmed, blank ones are left out and the rest are joined by an empty line. " Tide
    // " with blank concepts and "la" gives "Tide", an empty line and "la", with no gap where the
    // concepts would be.
    for (const Share& c : {Share{"lyrics alone", {}, {}, QStringLiteral("  la la\n"), QStringLiteral("la la")},
             Share{"title and lyrics", QStringLiteral(" Tide "), QStringLiteral(" \n"), QStringLiteral("la"),
                 QStringLiteral("Tide\n\nla")},
             Share{"all three", QStringLiteral("T"), QStringLiteral("sea"), QStringLiteral("la"), QStringLiteral("T\n\nsea\n\nla")},
             Share{"nothing", QStringLiteral(" "), {}, QStringLiteral("\n"), QString()}})
        EXPECT_EQ(songShareText(c.title, c.concepts, c.lyrics), c.text) << c.name;

    // Spaces around a number are ignored, and text that is no number counts as zero: 50 + 40 + 0 +
    // 0 = 90.
    EXPECT_EQ(writersTotal({QStringLiteral("50"), QStringLiteral(" 40 "), QStringLiteral("x"), QString()}), 90);
    EXPECT_EQ(versionTimeLabel(march(3, 9, 5)), QStringLiteral("3/3 · 9:05"));
}

TEST_F(SongEditorTest, AVersionIsNamedFromItsCountAndBlankNamesSayVersion)
{
    store({versioned()});
    open(held(QStringLiteral("s1")));
    EXPECT_TRUE(editor->menuValues().contains(QStringLiteral("versions")));
    // The null string means the suggested name is left as it is, while the string of spaces is
    // typed over it. isNull tells the two passes apart.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        // The task is held and not awaited yet, because it stays suspended while the dialog is
        // open. Awaiting it before the confirm click would wait for an answer that nothing gives.
        QCoro::Task<> saving = editor->snapshotVersion();
        settle();
        auto* field = find<QLineEdit>(QStringLiteral("promptDialog.field"));
        ASSERT_NE(field, nullptr);
        if (typed.isNull()) {
            // Two versions are stored, so the suggestion is number 3.
            EXPECT_EQ(field->text(), QStringLiteral("Version 3"));
        } else {
            field->setText(typed);
        }
        click(QStringLiteral("promptDialog.confirm"));
        await(std::move(saving));
        drain();
    }
    EXPECT_EQ(snackText(), QStringLiteral("Version saved — restore it anytime."));
    // New versions go to the front. The blank name was entered in the second pass, so its fallback
    // "Version" stands before "Version 3".
    EXPECT_EQ(storedVersionLabels(storedSong(QStringLiteral("s1"))),
        (QStringList{QStringLiteral("Version"), QStringLiteral("Version 3"), QStringLiteral("Version 2"),
            QStringLiteral("Version 1")}));
}

TEST_F(SongEditorTest, RestoringAVersionKeepsTheTextBeforeItAndDeletingTheLastClosesTheSheet)
{
    store({versioned()});
    open(held(QStringLiteral("s1")));
    QCoro::Task<> browsing = editor->showVersions();
    settle();
    auto* sheet = find<QWidget>(QStringLiteral("versionsSheet"));
    ASSERT_NE(sheet, nullptr);
    // Row 1 is "Version 1", as the list is newest first. The button is looked up inside its row
    // because rows share the same button names.
    sheet->findChild<QWidget*>(QStringLiteral("versionsSheet.row.1"))
        ->findChild<QAbstractButton*>(QStringLiteral("versionsSheet.restore"))
        ->click();
    await(std::move(browsing));
    drain();
    EXPECT_EQ(editor->lyricsController().text(), QStringLiteral("Words A"));
    EXPECT_EQ(snackText(), QStringLiteral("“Version 1” restored."));
    // Restoring adds the replaced text as "Before restore" and keeps the version that was
    // restored, so the song now holds three.
    EXPECT_EQ(storedVersionLabels(storedSong(QStringLiteral("s1"))),
        (QStringList{QStringLiteral("Before restore"), QStringLiteral("Version 2"), QStringLiteral("Version 1")}));
    // Time stands still in these tests until it is advanced, so the delayed write of the lyrics
    // needs this step before the files are read. The replaced words must then also be found in the
    // lyrics history.
    advance(900);
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("lyrics")).toString(), QStringLiteral("Words A"));
    EXPECT_TRUE(QJsonDocument(lyricsHistoryFile()).toJson().contains("Words C"));

    // Deleting every version: the sheet closes with the last, and the menu loses its entry.
    QCoro::Task<> deleting = editor->showVersions();
    settle();
    // Three versions are left, counting "Before restore". Row 0 is looked up afresh each time,
    // since the next version moves up into that place once the drain has let the deletion finish.
    for (int left = 3; left > 0; --left) {
        auto* row = find<QWidget>(QStringLiteral("versionsSheet.row.0"));
        ASSERT_NE(row, nullptr) << left;
        row->findChild<QAbstractButton*>(QStringLiteral("versionsSheet.delete"))->click();
        drain();
    }
    // Nothing closes the sheet by hand here. The task can finish because deleting the last version
    // closes it.
    await(std::move(deleting));
    drain();
    EXPECT_EQ(find<QWidget>(QStringLiteral("versionsSheet")), nullptr);
    EXPECT_FALSE(editor->menuValues().contains(QStringLiteral("versions")));
    EXPECT_TRUE(storedSong(QStringLiteral("s1")).value(QStringLiteral("versions")).toArray().isEmpty());
}

TEST_F(SongEditorTest, ArrangingNeedsTwoSectionsAndAnUnchangedOrderStillWritesBracketHeaders)
{
    // The first song has no header and so forms a single block. The second has text before a
    // header, which makes the two sections arranging needs.
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .lyrics = QStringLiteral("la la\nno headers")},
        Note{.id = QStringLiteral("s2"), .title = QStringLiteral("Lantern"),
            .lyrics = QStringLiteral("Before it\n\nChorus:\nla la\n")}});
    open(held(QStringLiteral("s1")));
    // This can be awaited directly, since with too few sections the call ends in a message and no
    // sheet waits for an answer.
    await(editor->arrangeSections());
    EXPECT_EQ(snackText(), QStringLiteral("Mark sections first — lines like [Verse 1] or [Chorus] split the song into "
                                          "blocks you can re-order."));
    leave();

    open(held(QStringLiteral("s2")));
    QCoro::Task<> arranging = editor->arrangeSections();
    settle();
    auto* first = find<QWidget>(QStringLiteral("arrangeSheet.row.0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<TextLabel*>(QStringLiteral("arrangeSheet.label"))->text(), QStringLiteral("Intro (no header)"));
    // Applied without moving a row. The lyrics are still rebuilt from their sections, which turns
    // "Chorus:" into "[Chorus]".
    click(QStringLiteral("arrangeSheet.apply"));
    await(std::move(arranging));
    drain();
    const QString stored = storedSong(QStringLiteral("s2")).value(QStringLiteral("lyrics")).toString();
    EXPECT_TRUE(stored.contains(QStringLiteral("[Chorus]\n"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("Chorus:")));
}

TEST_F(SongEditorTest, WritersOffTheHundredShowTheErrorColourAndAreSavedWithoutNamelessRows)
{
    // The shares add up to 50 + 40 = 90, which puts the total in the error colour.
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"),
        .writers = {WriterSplit{QStringLiteral("Ana"), 50}, WriterSplit{QStringLiteral("Ben"), 40}}}});
    open(held(QStringLiteral("s1")));
    QCoro::Task<> editing = editor->editWriters();
    settle();
    auto* sheet = find<WritersSheet>(QStringLiteral("writersSheet"));
    ASSERT_NE(sheet, nullptr);
    auto* total = sheet->findChild<TextLabel*>(QStringLiteral("writersSheet.total"));
    EXPECT_EQ(total->text(), QStringLiteral("Total: 90%"));
    EXPECT_EQ(total->palette().color(QPalette::WindowText), uiColours().error);
    // A row counts towards the total even while its name is blank, so 90 + 10 shows as 100%.
    // Saving then drops the nameless row, and the two writers keep their own percentages without
    // being scaled up.
    sheet->addRow(QStringLiteral("  "), QStringLiteral("10"));
    settle();
    EXPECT_EQ(total->text(), QStringLiteral("Total: 100%"));
    click(QStringLiteral("writersSheet.save"));
    await(std::move(editing));
    drain();
    const QJsonArray writers = storedSong(QStringLiteral("s1")).value(QStringLiteral("writers")).toArray();
    ASSERT_EQ(writers.size(), 2);
    EXPECT_EQ(writers[1].toObject().value(QStringLiteral("percent")).toInt(), 40);
}

TEST_F(SongEditorTest, SharingCopiesTheSongAsTextAndAnEmptySongHasNothingToShare)
{
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .lyrics = QStringLiteral("  la la \n")}});
    open(held(QStringLiteral("s1")));
    await(editor->shareIdea());
    drain();
    EXPECT_EQ(scope->sharer->copiedTexts(), QStringList{QStringLiteral("Tidewater\n\nla la")});
    EXPECT_EQ(snackText(), QStringLiteral("Copied to clipboard"));
    leave();
    // With no note given the editor starts blank, so there is no text to put on the clipboard.
    open();
    await(editor->shareIdea());
    EXPECT_EQ(snackText(), QStringLiteral("Nothing to share yet."));
}

TEST_F(SongEditorTest, SendingToTheStudioWritesTheSongThenOpensANewLinkedDemo)
{
    QStringList opened;
    // Takes the place of the demo page's route: it notes the project id it is asked for and builds
    // no page, so the test can check both whether and with what the studio was opened.
    scope->appRoutes.demoProject = [&opened](const QString& id) {
        opened << id;
        return nullptr;
    };
    open();
    // Body text alone does not qualify. The hand-off is refused before anything is stored, which
    // is why both the song file and the list of opened projects must still be empty.
    editor->bodyController().setText(QStringLiteral("a mood"));
    await(editor->sendToStudio());
    drain();
    EXPECT_EQ(snackText(), QStringLiteral("Add a title, some lyrics, or a recording first."));
    EXPECT_TRUE(storedSongs().isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // A title is enough to qualify. This second attempt goes through the button, where the first
    // called the method directly.
    editor->titleController().setText(QStringLiteral("Harbour"));
    click(QStringLiteral("songEditor.recordDemo"));
    drain();
    ASSERT_EQ(storedSongs().size(), 1);
    // The id is read after the hand-off, because the editor began without a stored song. The new
    // project must carry this id as its source, and the route must have received the project's own
    // id, not the song's.
    const QString id = editor->note()->id;
    const auto projects = scope->performances().projects();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.first()->sourceNoteId, std::optional(id));
    EXPECT_EQ(opened, QStringList{projects.first()->id});
    EXPECT_TRUE(editor->menuValues().contains(QStringLiteral("delete")));
}
