/*
 * Exercises the version history sheet, from stored snapshots to the text handed back to its
 * caller. Tests fill a history in a temporary folder at times set on the fixture's clock, start
 * the sheet as a coroutine task, drive it with the mouse, and then await the task for the restored
 * text or nullopt. The task is held in a variable while the sheet is open, because awaiting it at
 * once would block before the test could click. Showing the sheet leaves the history as it was;
 * pickLyricsVersion is the call that also stores the text being replaced.
 */
#include "features/lyrics/ui/lyrics_history_sheet.h"

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The optional is dereferenced unchecked, so the fields must form a real date and time.
LocalDateTime at(int month, int day, int hour, int minute)
{
    return *LocalDateTime::fromFields({.year = 2026, .month = month, .day = day, .hour = hour, .minute = minute});
}

class LyricsHistorySheetTest : public UiTest
{
protected:
    LyricsHistorySheetTest() : history(dir.path(), clock) {}
    // Closes a sheet left open by a failed test while the history it was given is still alive.
    ~LyricsHistorySheetTest() override { navigator->popUntilFirst(); settle(); }

    // The clock is set before the snapshot because the version takes its time from it; the tiles
    // later show exactly these times.
    void keep(const QString& text, LocalDateTime when)
    {
        clock.setNow(when);
        await(history.snapshot(QStringLiteral("song-1"), text));
    }
    QList<LyricsSnapshot> stored() { return await(history.entries(QStringLiteral("song-1"))); }
    QWidget* sheet() const { return window.findChild<LyricsHistorySheet*>(); }
    bool waitForSheet() { return QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000); }
    template<class T = QWidget>
    T* part(const QString& name, QWidget* under = nullptr) const
    {
        // The cast drops the const that this const method puts on window, so that both branches
        // have the type QWidget*.
        return (under ? under : static_cast<QWidget*>(const_cast<QWidget*>(&window)))->findChild<T*>(name);
    }
    QWidget* tile(int i) const { return part(QStringLiteral("lyricsHistory.tile.%1").arg(i)); }
    // Clicks 8 px below the top edge rather than in the middle, so the point stays near the top of
    // a tile however tall it grows when opened.
    void click(QWidget* w)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, 8));
        settle();
    }
    // Pulls the handle down by 390 px, from y 10 to y 400, which the tests count on being enough
    // to dismiss the sheet.
    void dragDown()
    {
        QWidget* handle = part(QStringLiteral("sheet.handle"));
        ASSERT_NE(handle, nullptr);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseMove(handle, QPoint(100, 400));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 400));
        settle();
    }

    QTemporaryDir dir;
    LyricsHistory history;
};

TEST_F(LyricsHistorySheetTest, ASongWithoutVersionsGetsTheSnackBarAndNoSheet)
{
    EXPECT_EQ(await(showLyricsHistorySheet(firstPage, history, QStringLiteral("song-1"))), std::nullopt);
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(snackBars->current().text(),
              "No earlier versions yet — snapshots are saved automatically whenever you rewrite the lyrics.");
    // The snack bar lasts exactly 4000 ms: still open at 3999, closed one millisecond later.
    clock.advance(3999);
    settle();
    EXPECT_FALSE(snackBars->current().isClosed());
    clock.advance(1);
    settle();
    EXPECT_TRUE(snackBars->current().isClosed());
}

TEST_F(LyricsHistorySheetTest, ListsVersionsNewestFirstAndHandsBackTheOneRestored)
{
    keep(QStringLiteral("Old first line\nold second"), at(3, 9, 8, 30));
    // Stored last but with the later time, so it must become tile 0. Its blank lines, one of them
    // holding spaces, must not use up any of the three preview lines.
    keep(QStringLiteral("\n  \nNew one\n\nnew two\nnew three\nnew four"), at(3, 14, 21, 5));
    window.resize(800, 1000);
    settle();

    QCoro::Task<std::optional<QString>> answer = showLyricsHistorySheet(firstPage, history, QStringLiteral("song-1"));
    // The versions are read asynchronously, so the sheet is not there as soon as the call returns.
    ASSERT_TRUE(waitForSheet());
    settle();
    EXPECT_EQ(part<QLabel>(QStringLiteral("lyricsHistory.title"))->text(), "Version history");
    QWidget* panel = part(QStringLiteral("lyricsHistory"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(panel->height(), 0.7 * navigator->height(), 2);
    ASSERT_NE(tile(0), nullptr);
    ASSERT_NE(tile(1), nullptr);
    EXPECT_EQ(tile(2), nullptr);
    EXPECT_EQ(part<QLabel>(QStringLiteral("lyricsHistory.time"), tile(0))->text(), "Sat 14 Mar, 21:05");
    EXPECT_EQ(part<QLabel>(QStringLiteral("lyricsHistory.time"), tile(1))->text(), "Mon 9 Mar, 08:30");
    EXPECT_LT(tile(0)->y(), tile(1)->y());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a tile at y 0 with
    // height 60 has bottom 59, and a next tile at y 70 gives 70 - 59 - 1 = 10.
    EXPECT_EQ(tile(1)->y() - tile(0)->geometry().bottom() - 1, 10);
    EXPECT_EQ(part<QLabel>(QStringLiteral("lyricsHistory.preview"), tile(0))->text(), "New one\nnew two\nnew three");

    // Tiles open on their own: the older one shows its whole text and restore button, the newer
    // stays a preview.
    click(tile(1));
    EXPECT_TRUE(part(QStringLiteral("lyricsHistory.restore"), tile(1))->isVisible());
    EXPECT_EQ(part<QLabel>(QStringLiteral("lyricsHistory.fullText.text"), tile(1))->text(),
              "Old first line\nold second");
    EXPECT_FALSE(part(QStringLiteral("lyricsHistory.preview"), tile(1))->isVisible());
    EXPECT_TRUE(part(QStringLiteral("lyricsHistory.preview"), tile(0))->isVisible());
    // A tile that was never opened has no restore button at all. Once it has been opened and
    // closed the button exists but is hidden, which is why the later check asks isVisible()
    // instead.
    EXPECT_EQ(part(QStringLiteral("lyricsHistory.restore"), tile(0)), nullptr);
    click(tile(0));
    click(tile(0));
    EXPECT_TRUE(part(QStringLiteral("lyricsHistory.preview"), tile(0))->isVisible());
    EXPECT_FALSE(part(QStringLiteral("lyricsHistory.restore"), tile(0))->isVisible());

    QTest::mouseClick(part(QStringLiteral("lyricsHistory.restore"), tile(1)), Qt::LeftButton);
    EXPECT_EQ(await(std::move(answer)), "Old first line\nold second");
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(stored().size(), 2) << "the sheet itself changes nothing";
}

// Sixty lines are far more than the box can show, so its height must stop at 260 px.
TEST_F(LyricsHistorySheetTest, ALongVersionScrollsInsideItsCappedBox)
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    keep(lines.join(QLatin1Char('\n')), at(3, 9, 8, 30));
    QCoro::Task<std::optional<QString>> answer = showLyricsHistorySheet(firstPage, history, QStringLiteral("song-1"));
    ASSERT_TRUE(waitForSheet());
    click(tile(0));
    EXPECT_EQ(part(QStringLiteral("lyricsHistory.fullText"), tile(0))->height(), 260);
    // Leaving by the navigator counts as a dismissal and ends the task with nullopt.
    navigator->maybePop();
    EXPECT_EQ(await(std::move(answer)), std::nullopt);
}

TEST(LyricsHistoryPreview, TakesTheFirstThreeNonBlankLines)
{
    // In the last case the blank lines drop out, " one " keeps its own spaces, and "four" is cut
    // as the fourth line.
    const std::pair<const char*, const char*> cases[] = {
        {"\n   \n\t\n", ""},
        {"", ""},
        {"one", "one"},
        {"\n one \n\ntwo\n  \nthree\nfour", " one \ntwo\nthree"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(LyricsHistorySheet::preview(QString::fromUtf8(text)), QString::fromUtf8(want)) << text;
}

TEST_F(LyricsHistorySheetTest, DismissalsAndDepartedCallersGetNothing)
{
    keep(QStringLiteral("Kept words"), at(3, 9, 8, 30));

    QCoro::Task<std::optional<QString>> dragged = showLyricsHistorySheet(firstPage, history, QStringLiteral("song-1"));
    ASSERT_TRUE(waitForSheet());
    dragDown();
    EXPECT_EQ(await(std::move(dragged)), std::nullopt);
    settle();
    EXPECT_EQ(navigator->depth(), 1);

    // The editor leaves while the versions are being read: no sheet opens over the page below.
    QWidget* editor = pushPage(QStringLiteral("editor"));
    settle();
    QCoro::Task<std::optional<QString>> orphan = showLyricsHistorySheet(editor, history, QStringLiteral("song-1"));
    // The page is popped before the pending read is awaited, so the call finds its caller gone
    // when it resumes. It must end with nullopt and show neither a sheet nor a snack bar.
    navigator->pop();
    EXPECT_EQ(await(std::move(orphan)), std::nullopt);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(snackBars->current().isClosed());
}

TEST_F(LyricsHistorySheetTest, PickingAVersionSnapshotsTheTextItReplaces)
{
    struct Case {
        const char* name;
        QString current;
        int restore; // the tile restored; -1 drags the sheet away
        std::optional<QString> answer;
        QStringList storedAfter; // newest first
    };
    const QString older = QStringLiteral("Older words");
    const QString newest = QStringLiteral("Newest words");
    // The replaced text is stored only when a version is picked and the text is neither blank nor
    // already kept: "Today's words" goes in front of the two stored versions, while older text, "
    // \n " and a dismissed draft leave them unchanged.
    const Case cases[] = {
        {"the editor holds the chosen older text", older, 1, older, {newest, older}},
        {"the editor holds other text", QStringLiteral("Today's words"), 0, newest,
         {QStringLiteral("Today's words"), newest, older}},
        {"the editor is blank", QStringLiteral(" \n "), 1, older, {newest, older}},
        {"dismissed", QStringLiteral("Draft words"), -1, std::nullopt, {newest, older}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the snapshots of one from showing up in the next.
        QTemporaryDir caseDir;
        LyricsHistory caseHistory(caseDir.path(), clock);
        clock.setNow(at(3, 9, 8, 30));
        await(caseHistory.snapshot(QStringLiteral("song-1"), older));
        clock.setNow(at(3, 14, 21, 5));
        await(caseHistory.snapshot(QStringLiteral("song-1"), newest));

        QCoro::Task<std::optional<QString>> picked =
            pickLyricsVersion(firstPage, caseHistory, QStringLiteral("song-1"), c.current);
        ASSERT_TRUE(waitForSheet());
        settle();
        if (c.restore >= 0) {
            click(tile(c.restore));
            QTest::mouseClick(part(QStringLiteral("lyricsHistory.restore"), tile(c.restore)), Qt::LeftButton);
        } else {
            dragDown();
        }
        // The task ends before caseHistory goes out of scope, since the call works on that object.
        EXPECT_EQ(await(std::move(picked)), c.answer);
        settle();
        // What reached the file, read afresh.
        LyricsHistory reread(caseDir.path(), clock);
        QStringList texts;
        for (const LyricsSnapshot& s : await(reread.entries(QStringLiteral("song-1"))))
            texts << s.text;
        EXPECT_EQ(texts, c.storedAfter);
    }
}

} // namespace
