// The lyrics card's tools: the statistics line and verse meter, the chord dictionary, the rhyme
// finder and the history restore, driven through the editor on the manual clock.
#include "song_editor_fixture.h"

#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/writing_rail.h"
#include "features/notes/screens/editor/lyrics_stats.h"
#include "features/notes/screens/editor/verse_meter_view.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QTest>

namespace {

// Joins n words of one syllable, so a line made this way has as many syllables as words. Zero
// gives an empty string.
QString words(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("la");
    return out.join(u' ');
}

// A page that answers value when closed.
QWidget* answeringPage(const QString& name)
{
    // The page has no parent when it is returned. Its object name is what a test checks to see
    // that this page was opened.
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

} // namespace

// The expected times fit half a second a word with the fraction dropped: 130 words give 65
// seconds, shown as 1:05, and 3 words give 1 second, not 2.
TEST(LyricsStats, WordsSungTimeAndTheCaretLinesSyllables)
{
    // Without a caret the line has no syllable part. An empty expected line means that there is
    // nothing to show at all.
    struct Case {
        const char* name;
        QString text;
        std::optional<qsizetype> caret;
        QString line;
    };
    // Comes to 30 words: 29 times "la" and one "end". The header and the two bracketed chords add
    // nothing.
    const QString headed = QStringLiteral("[Verse 1]\n[Am]") + words(29) + QStringLiteral(" [G]end");
    // Carets are offsets into the text. In "la la\n\nla" offset 6 is the empty middle line, while
    // offset 5 in "la la\nhello" still belongs to the first line. In the last case the words are
    // la, c, [open, end and a lone bracket, which makes 5.
    const Case cases[] = {
        {"chords and headers are no words", headed, std::nullopt, QStringLiteral("30 words · ≈15s sung")},
        {"a minute and more", words(130), std::nullopt, QStringLiteral("130 words · ≈1:05 sung")},
        {"two minutes", words(240), std::nullopt, QStringLiteral("240 words · ≈2:00 sung")},
        {"nothing at all", QStringLiteral(" [Am] \n[Chorus]\n"), std::nullopt, QString()},
        {"the caret's line, brackets left out", QStringLiteral("hello [C]world\nla la"), 3,
            QStringLiteral("3 syllables on this line · 4 words · ≈2s sung")},
        {"a caret at the end of a line counts that line", QStringLiteral("la la\nhello"), 5,
            QStringLiteral("2 syllables on this line · 3 words · ≈1s sung")},
        {"an empty caret line has no syllables", QStringLiteral("la la\n\nla"), 6, QStringLiteral("3 words · ≈1s sung")},
        {"a caret past the end counts nothing", QStringLiteral("la la"), 9, QStringLiteral("2 words · ≈1s sung")},
        {"brackets that never close are words, wide spaces part them",
            QStringLiteral("la [x]c [open\u2003end\u00A0["), std::nullopt, QStringLiteral("5 words · ≈2s sung")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lyricsStatsLine(c.text, c.caret), c.line) << c.name;
}

// A verse is measured line by line against the first one of its kind, and the result has as many
// rows as the longer of the two, up to a limit of twelve.
TEST(LyricsStats, TheVerseMeterComparesWithTheFirstVerseOfItsKind)
{
    const QString text = QStringLiteral("[Verse 1]\nla la la\nla la la\nla la la\nla la la la la la\n\n"
                                        "[Verse 2]\nla la la la\nla la la la la\nla la la\n");
    // Offset 12 lies in the first sung line, since the header and its line break take up the first
    // 10 characters.
    EXPECT_FALSE(verseMeterAt(text, 12)) << "the first verse has nothing to compare with";
    const auto meter = verseMeterAt(text, text.indexOf(QStringLiteral("[Verse 2]")) + 12);
    // Asserted and not just expected, because the lines below dereference the meter.
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->head, QStringLiteral("SYLLABLES · VERSE 2 VS VERSE 1"));
    ASSERT_EQ(meter->rows.size(), 4);
    const QStringList verdicts{QStringLiteral("fits"), QStringLiteral("2 long"), QStringLiteral("fits"),
        QStringLiteral("missing line")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(meter->rows[i].verdict, verdicts[i]) << i;
    EXPECT_EQ(meter->rows[1].counts, QStringLiteral("3 → 5"));
    EXPECT_EQ(meter->rows[3].counts, QStringLiteral("6 → —"));
    EXPECT_EQ(meter->rows[0].line, QStringLiteral("Line 1"));

    // Two headers with the same text are still two verses to compare. The second chorus has 2
    // syllables where the first has 5, hence "3 short", and its second line has no partner.
    const QString shorter = QStringLiteral("[Chorus]\nla la la la la\n\n[Chorus]\nla la\nla\n");
    const auto chorus = verseMeterAt(shorter, shorter.size() - 1);
    ASSERT_TRUE(chorus);
    EXPECT_EQ(chorus->rows[0].verdict, QStringLiteral("3 short"));
    EXPECT_EQ(chorus->rows[1].verdict, QStringLiteral("extra line"));

    // Fourteen lines against one would make 14 rows; the meter stops at 12.
    QString many = QStringLiteral("[Verse 1]\n");
    for (int i = 0; i < 14; ++i)
        many += QStringLiteral("la\n");
    many += QStringLiteral("\n[Verse 2]\nla\n");
    // The text ends in "la" and a line break, so this offset falls inside the last word, in verse
    // 2.
    EXPECT_EQ(verseMeterAt(many, many.size() - 2)->rows.size(), 12);
}

TEST_F(SongEditorTest, TheStatisticsFollowTheTextAndTheMeterShowsOnlyWhileEditing)
{
    // Seven words: 3 and 2 in the first verse, 2 in the second. Half a second each gives 3.5,
    // shown as 3.
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"),
        .lyrics = QStringLiteral("[Verse 1]\nla la la\nla la\n\n[Verse 2]\nla la")}});
    open(held(QStringLiteral("s1")));
    EXPECT_FALSE(editor->isEditingLyrics());
    EXPECT_EQ(editor->lyricsStatsText(), QStringLiteral("7 words · ≈3s sung"));
    EXPECT_TRUE(editor->verseMeter()->isHidden());

    editor->setEditingLyrics(true);
    const QString text = editor->lyricsController().text();
    // Sets the same text again to place the caret at its end, on "la la", which gives the 2
    // syllables expected below.
    editor->lyricsController().setValue(text, TextSelection::collapsed(text.size()));
    settle();
    EXPECT_EQ(editor->lyricsStatsText(), QStringLiteral("2 syllables on this line · 7 words · ≈3s sung"));
    // The meter follows once the keys pause.
    EXPECT_FALSE(editor->verseMeter()->model());
    // Settling alone doesn't move the manual clock, so the meter appears only after this step.
    advance(NoteEditorScreen::kMeterDelayMs);
    ASSERT_TRUE(editor->verseMeter()->model());
    // Verse 1 has two lines and verse 2 has one, so the second row stands for the missing line.
    EXPECT_EQ(editor->verseMeter()->model()->rows.size(), 2);
    EXPECT_FALSE(editor->verseMeter()->isHidden());

    // Blank text clears the meter without waiting for the delay; the clock isn't advanced before
    // the checks.
    editor->lyricsController().setText(QStringLiteral(" "));
    settle();
    EXPECT_TRUE(editor->lyricsStatsText().isEmpty());
    EXPECT_FALSE(editor->verseMeter()->model());
}

// The word must be parted from its neighbours by one space, without doubling a space that is
// already there, and the caret must end right behind the word and not behind the padding.
TEST_F(SongEditorTest, ARhymeIsPaddedAndTheCaretStaysAfterIt)
{
    struct Case {
        const char* name;
        QString text;
        TextSelection selection;
        QString after;
        qsizetype caret;
    };
    // In the first case the result is 2 letters, a space and 4 letters, which puts the caret at 7.
    // The selection 3 to 8 covers "heart", with the end offset excluded. A default selection means
    // that there is no caret, and the rhyme then goes to the end.
    const Case cases[] = {
        {"right after a word", QStringLiteral("my"), TextSelection::collapsed(2), QStringLiteral("my love"), 7},
        {"a space already follows", QStringLiteral("my heart"), TextSelection::collapsed(2),
            QStringLiteral("my love heart"), 7},
        {"a selection is replaced", QStringLiteral("my heart beats"), TextSelection{3, 8},
            QStringLiteral("my love beats"), 7},
        {"no caret: at the end", QStringLiteral("my"), TextSelection{}, QStringLiteral("my love"), 7},
    };
    scope->appRoutes.rhymePicker = []() { return answeringPage(QStringLiteral("rhymes")); };
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"), .lyrics = QStringLiteral("x")}});
    open(held(QStringLiteral("s1")));
    editor->setEditingLyrics(true);
    // One editor serves all of the cases, so each starts by setting its own text and selection
    // over the result of the one before.
    for (const Case& c : cases) {
        editor->lyricsController().setValue(c.text, c.selection);
        // Picking goes on until the rhyme page is popped with an answer, so the task is held, the
        // page is popped, and the task is awaited last.
        QCoro::Task<> picking = editor->pickRhyme();
        settle();
        ASSERT_EQ(navigator->top()->content()->objectName(), QStringLiteral("rhymes")) << c.name;
        navigator->pop(QStringLiteral("love"));
        await(std::move(picking));
        settle();
        EXPECT_EQ(editor->lyricsController().text(), c.after) << c.name;
        EXPECT_EQ(editor->lyricsController().selection(), TextSelection::collapsed(c.caret)) << c.name;
    }
    // Closed without a word: nothing changes.
    QCoro::Task<> picking = editor->pickRhyme();
    settle();
    // An invalid QVariant stands for closing the page without a choice. The text checked
    // afterwards is the one left by the last case.
    navigator->pop(QVariant());
    await(std::move(picking));
    EXPECT_EQ(editor->lyricsController().text(), QStringLiteral("my love"));
}

TEST_F(SongEditorTest, TheChordDictionaryDropsItsChordAtTheCaret)
{
    QString askedKey;
    scope->appRoutes.chordsPicker = [&askedKey](const QString& key) {
        askedKey = key;
        return answeringPage(QStringLiteral("chords"));
    };
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"), .lyrics = QStringLiteral("salt tide"),
        .key = QStringLiteral("Am")}});
    open(held(QStringLiteral("s1")));
    editor->setEditingLyrics(true);
    // "salt " is five characters long, so the caret stands right before "tide".
    editor->lyricsController().setValue(QStringLiteral("salt tide"), TextSelection::collapsed(5));
    QCoro::Task<> picking = editor->pickChordFromTool();
    settle();
    // The picker is handed the song's key, so that it can start from chords that belong to it.
    EXPECT_EQ(askedKey, QStringLiteral("Am"));
    // The page answers with the bare chord name, and the editor adds the brackets.
    navigator->pop(QStringLiteral("G"));
    await(std::move(picking));
    EXPECT_EQ(editor->lyricsController().text(), QStringLiteral("salt [G]tide"));
    advance(900);
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("lyrics")).toString(), QStringLiteral("salt [G]tide"));
}

TEST_F(SongEditorTest, RestoringFromTheHistoryKeepsTheReplacedLyricsFirst)
{
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"), .lyrics = QStringLiteral("Words B")}});
    // Puts an older version into the history by hand, while the stored song already holds "Words
    // B".
    await(scope->lyricsHistory().snapshot(QStringLiteral("s1"), QStringLiteral("Words A")));
    open(held(QStringLiteral("s1")));
    QCoro::Task<> restoring = editor->showLyricsHistory();
    drain();
    auto* tile = find<QWidget>(QStringLiteral("lyricsHistory.tile.0"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    // The button is looked up inside this tile after the click, so one that belongs to another
    // tile can't be picked by mistake.
    auto* restore = tile->findChild<QAbstractButton*>(QStringLiteral("lyricsHistory.restore"));
    ASSERT_NE(restore, nullptr);
    restore->click();
    await(std::move(restoring));
    drain();
    EXPECT_EQ(editor->lyricsController().text(), QStringLiteral("Words A"));
    // Two entries are left, newest first: "Words B", saved at the moment it was replaced, and the
    // earlier "Words A". Without that snapshot a restore would lose the words it replaces.
    const QJsonArray kept = lyricsHistoryFile().value(QStringLiteral("s1")).toArray();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.first().toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Words B"));
    advance(900);
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("lyrics")).toString(), QStringLiteral("Words A"));
    // The autosave wrote the restored text without another snapshot.
    EXPECT_EQ(lyricsHistoryFile().value(QStringLiteral("s1")).toArray().size(), 2);
}

// The lyrics box and the Write lyrics button take turns: one is hidden whenever the other is
// offered in view mode.
TEST_F(SongEditorTest, ViewModeOffersWriteLyricsForBlankLyricsAndATapOnTheSheetEdits)
{
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"), .lyrics = QStringLiteral("[Am]salt")}});
    open(held(QStringLiteral("s1")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("songEditor.writeLyrics"))->isHidden());
    auto* box = find<QWidget>(QStringLiteral("songEditor.lyricsBox"));
    ASSERT_FALSE(box->isHidden());
    // Clicks close to the box's top left corner, so a tap beside the words has to start editing as
    // well.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_TRUE(editor->isEditingLyrics());
    click(QStringLiteral("songEditor.lyricsDone"));
    // Two spaces count as blank lyrics. Editing was ended first, because the button belongs to
    // view mode.
    editor->lyricsController().setText(QStringLiteral("  "));
    settle();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("songEditor.writeLyrics"))->isHidden());
    EXPECT_TRUE(box->isHidden());
    click(QStringLiteral("songEditor.writeLyrics"));
    EXPECT_TRUE(editor->isEditingLyrics());
}

TEST_F(SongEditorTest, TheWritingRailCoversNothingOfTheSongUntilTheUserMovesIt)
{
    // The checks below compare places on screen, so the window gets a fixed size before anything
    // is laid out.
    window.resize(1280, 720);
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Lantern"),
        .lyrics = QStringLiteral("[Verse 1]\n[Am]la la la\n[G]la la")}});
    // The widgets have different parents, so their rectangles are taken to global coordinates
    // before they are compared.
    const auto globalRect = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); };
    struct Case {
        const char* name;
        bool moved;
    };
    // The order matters: the position saved in the second pass stays in the preferences, so the
    // untouched rail has to be checked first.
    for (const Case& c : {Case{"in its own place", false}, Case{"where the user put it", true}}) {
        if (c.moved) {
            // The position is saved before the editor opens, which stands in for a user who has
            // moved the rail. At zero and zero it lies over the song.
            await(scope->preferences().setDouble(QString::fromLatin1(LyricsChordEditor::kRailXKey), 0.0));
            await(scope->preferences().setDouble(QString::fromLatin1(LyricsChordEditor::kRailYKey), 0.0));
        }
        open(held(QStringLiteral("s1")));
        click(QStringLiteral("songEditor.lyricsEdit"));
        settle();
        auto* rail = window.findChild<WritingRail*>();
        ASSERT_NE(rail, nullptr) << c.name;
        ASSERT_TRUE(rail->isVisible()) << c.name;
        const QRect railRect = globalRect(rail);
        // The scrolling page holds the song, the lyrics card's "Done" among it.
        EXPECT_EQ(railRect.intersects(globalRect(find(QStringLiteral("songEditor.scroll")))), c.moved) << c.name;
        if (!c.moved) {
            EXPECT_FALSE(railRect.intersects(globalRect(find(QStringLiteral("songEditor.lyricsDone"))))) << c.name;
        }
        // Leaving the lyrics gives the page its width back.
        click(QStringLiteral("songEditor.lyricsDone"));
        settle();
        // The gutter is the strip that keeps the page clear of the rail; it must not stay behind
        // once editing ends.
        EXPECT_TRUE(find(QStringLiteral("songEditor.railGutter"))->isHidden()) << c.name;
        leave();
    }
}
