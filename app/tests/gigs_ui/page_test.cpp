/*
 * Drives the setlist page through its own widgets, found by object name, and checks three results:
 * the text on screen, the setlist as the controller now holds it, and the log of stage calls. A
 * test builds songs and gigs, opens the page on one of them, clicks or drags, and then lets
 * pending work run with settle or waitUntil before it compares. The gig is looked up again by id
 * for these checks, so they see what was saved instead of the handle made at setup. Many tests
 * also press the snack bar's action, to prove that an undo restores the earlier state.
 */
#include "gigs_fixture.h"

#include "core/async.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "features/setlist/running_order_text.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/running_clock_chip.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/setlist_figures.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/route.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <functional>

#include <sys/stat.h>

namespace {

// Keeps one page open at a time. The tests share the navigator, window and scope, so a test that
// needs a second setlist goes through open() again instead of stacking pages.
class PageTest : public GigsTest
{
protected:
    PageTest()
    {
        scope.recordRoutes();
        loadAll();
    }
    // Opens the page in place of the one open.
    SetlistDetailScreen* open(const std::shared_ptr<Setlist>& setlist)
    {
        // The first call finds page null and has nothing to close. Later calls pop back to the
        // first route and settle, so that the old page's widgets, which carry the same object
        // names, are not found in place of the new ones.
        if (page) {
            navigator->popUntilFirst();
            settle();
        }
        page = new SetlistDetailScreen(scope, setlist);
        pushPage(page, QStringLiteral("setlistPage"));
        return page;
    }
    // Answers null once the setlist is deleted, which the delete test uses to see the gig return.
    // Elsewhere the result is dereferenced at once, so the setlist must exist.
    std::shared_ptr<Setlist> held(const std::shared_ptr<Setlist>& s) const
    {
        return scope.setlistController->setlistById(s->id);
    }
    // Answers the labels of the dock buttons that exist, in the fixed order of the list below and
    // not by their place on screen. A button without text is written as its name, for example
    // "(rehearse icon)", so a test can tell a shrunken button from an absent one.
    QStringList dock() const
    {
        QStringList parts;
        for (const char* name : {"add", "rehearse", "start", "unplay"}) {
            auto* b = find<QAbstractButton>(QStringLiteral("gigPage.dock.") + QLatin1String(name));
            if (b)
                parts << (b->text().isEmpty() ? QStringLiteral("(%1 icon)").arg(QLatin1String(name)) : b->text());
        }
        return parts;
    }
    // Opens the page's menu, reads the entries and closes it again, so the caller finds the page
    // as it was. A page must be open. The entries come in child order, which lets a test compare
    // the whole list.
    QStringList menuValues()
    {
        click(QStringLiteral("gigPage.menu"));
        QStringList values;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // An entry such as "popupMenu.item.search" has exactly two dots; a widget nested under
            // it with a longer dotted name has more and is passed over. The prefix is 15
            // characters long, so mid(15) leaves "search".
            if (name.startsWith(QStringLiteral("popupMenu.item.")) && name.count(QLatin1Char('.')) == 2)
                values << name.mid(15);
        }
        navigator->maybePop();
        settle();
        return values;
    }

    // Null until the first open(); afterwards it points to the page opened last.
    SetlistDetailScreen* page = nullptr;
};

} // namespace

TEST_F(PageTest, TheBarWrapsALongNameOntoTwoLines)
{
    // The expected heights hold for unscaled text only, so the factor is pinned before a page is
    // built.
    setTextScaleFactor(1.0);
    const auto shortName = addGig(QStringLiteral("Friday"));
    open(shortName);
    EXPECT_DOUBLE_EQ(page->appBarHeight(), 56.0);
    EXPECT_EQ(find(QStringLiteral("gigPage.bar"))->height(), 56);

    const auto longName = addGig(QString(120, QLatin1Char('W')));
    open(longName);
    // The computed height is a fraction, 77.2, while a widget's height is in whole pixels, hence
    // 77 in the next check. The tolerance absorbs rounding in the floating point sum.
    EXPECT_NEAR(page->appBarHeight(), 77.2, 1e-9);
    EXPECT_EQ(find(QStringLiteral("gigPage.bar"))->height(), 77);
}

TEST_F(PageTest, AReusableSetlistHasNoGigPieces)
{
    const auto song = addSong(QStringLiteral("Song"));
    // No date and a final true make this a reusable set. Its menu has ten entries, against fifteen
    // for the dated gig with a fee further down.
    const auto set = addGig(QStringLiteral("Rock set"), std::nullopt, {row(song)}, true);
    open(set);
    EXPECT_EQ(menuValues(), (QStringList{QStringLiteral("search"), QStringLiteral("rename"), QStringLiteral("rehearse"),
                                QStringLiteral("note"), QStringLiteral("budget"), QStringLiteral("share_text"),
                                QStringLiteral("share_qr"), QStringLiteral("export_pdf"), QStringLiteral("duplicate"),
                                QStringLiteral("delete")}));
    for (const char* part : {"gigPage.poster", "gigPage.checklist", "gigPage.progress"})
        EXPECT_EQ(find(QLatin1String(part)), nullptr) << part;
    EXPECT_EQ(dock(), (QStringList{QStringLiteral("Add"), QStringLiteral("Rehearse")}));
    EXPECT_NE(find(QStringLiteral("gigRow.0.badge")), nullptr) << "rows still carry played badges";

    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(song)});
    // The fee is optional, so 0 is a value and differs from no fee at all. Code that tested the
    // amount instead of its presence would lose the "paid" entry here.
    await(scope.setlistController->setGigDetails(gig, GigDetails{.date = on(3, 12), .fee = 0}));
    open(gig);
    const QStringList values = menuValues();
    EXPECT_EQ(values.size(), 15) << values.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("paid"))) << "a fee of 0 is a fee";
}

// The main button depends on how many rows are played: none gives "Start show", some give
// "Continue show", and all three give "Unplay all (3)". In a gig the rehearse button is an icon,
// while a reusable set shows its label.
TEST_F(PageTest, TheDockFollowsThePlayedMarks)
{
    const auto a = addSong(QStringLiteral("A"));
    const auto b = addSong(QStringLiteral("B"));
    const auto c = addSong(QStringLiteral("C"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), row(b), row(c)});
    open(gig);
    EXPECT_EQ(dock(), (QStringList{QStringLiteral("Add"), QStringLiteral("(rehearse icon)"), QStringLiteral("Start show")}));
    click(QStringLiteral("gigRow.0.badge"));
    EXPECT_EQ(dock(), (QStringList{QStringLiteral("Add"), QStringLiteral("(rehearse icon)"), QStringLiteral("Continue show")}));
    click(QStringLiteral("gigRow.1.badge"));
    click(QStringLiteral("gigRow.2.badge"));
    EXPECT_EQ(dock(), (QStringList{QStringLiteral("Add"), QStringLiteral("(rehearse icon)"), QStringLiteral("Unplay all (3)")}));
    EXPECT_EQ(text(QStringLiteral("gigPage.progress.played")), QStringLiteral("3 of 3 played"));

    click(QStringLiteral("gigPage.dock.unplay"));
    // The marks are cleared asynchronously, so the snack bar serves as the sign that the work is
    // done before the stored count is read.
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Cleared 3 played marks"));
    EXPECT_EQ(held(gig)->playedCount(), 0);
    // Undo must bring back all three marks, not just the last one set.
    pressSnackAction();
    EXPECT_TRUE(waitUntil([&] { return held(gig)->playedCount() == 3; }));

    // A gig without songs shows the empty text and has no dock at all, so there is nothing to
    // start or rehearse.
    const auto fresh = addGig(QStringLiteral("New"));
    open(fresh);
    EXPECT_EQ(text(QStringLiteral("gigPage.empty.title")), QStringLiteral("This gig has no songs yet"));
    EXPECT_EQ(find(QStringLiteral("gigPage.dock")), nullptr);
}

TEST_F(PageTest, ThePlayedStripAndTheHintsReadTheSet)
{
    // The two known lengths add up to 200 + 250 = 450 seconds, or 7.5 minutes, shown as "~8". The
    // third song has no length and is counted apart as "1 untimed" instead of being taken as zero
    // unnoticed. With a target of 5 minutes the set is over. The tempos 60, 70 and 84 all count as
    // slow, which makes the run of three that the hint reports.
    const auto a = addSong(QStringLiteral("Slow one"), 200, 60);
    const auto b = addSong(QStringLiteral("Slow two"), 250, 70);
    const auto c = addSong(QStringLiteral("Slow three"), std::nullopt, 84);
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), row(b), row(c)});
    await(scope.setlistController->setTargetMinutes(gig, 5));
    open(gig);
    auto* time = find<QLabel>(QStringLiteral("gigPage.progress.time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), QStringLiteral("~8 + 1 untimed / 5 min — over!"));
    EXPECT_EQ(time->palette().color(QPalette::WindowText), uiColours().error) << "over is told in the error colour";
    EXPECT_EQ(text(QStringLiteral("gigPage.hints.0")),
        QStringLiteral("Three slow songs in a row from “Slow one” — consider something up-tempo between them."));
}

TEST_F(PageTest, StartAndRehearseOpenTheStageOnTheRightSong)
{
    const auto a = addSong(QStringLiteral("A"));
    const auto b = addSong(QStringLiteral("B"));
    // The first row is already played. Starting the show must therefore skip to B, while a
    // rehearsal begins at A regardless of the marks.
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a, true), row(b)});
    open(gig);
    click(QStringLiteral("gigPage.dock.start"));
    click(QStringLiteral("gigPage.back"));
    click(QStringLiteral("gigPage.dock.rehearse"));
    // The log holds both calls in click order, each with the song id, the gig id and the mode, so
    // a wrong song, a wrong mode or a doubled call would all fail here.
    EXPECT_EQ(scope.log.calls, (QStringList{QStringLiteral("stageView %1 %2 show []").arg(b->id, gig->id),
                                   QStringLiteral("stageView %1 %2 rehearsal []").arg(a->id, gig->id)}));
}

TEST_F(PageTest, OnlyMissingSongsLeftAnswersWithTheSnackBar)
{
    const auto a = addSong(QStringLiteral("A"));
    const auto gone = addSong(QStringLiteral("Gone"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a, true), row(gone)});
    await(scope.setlistController->deleteSong(gone));
    open(gig);
    EXPECT_EQ(text(QStringLiteral("gigRow.1.text")), QStringLiteral("<missing gigRow.1.text>"))
        << "deleting a song takes its rows along";
    // A row naming a song the library lost (a store edited elsewhere) stays a missing row.
    await(scope.setlistController->insertItem(held(gig), 1, SetlistItem{.songId = QStringLiteral("elsewhere")}));
    settle();
    EXPECT_EQ(text(QStringLiteral("gigRow.1.text")), QStringLiteral("Song no longer in your library"));
    // The missing row still counts as unplayed, so the dock offers to continue. Only the click
    // finds that no remaining row has a song to open, and it answers with a message instead of
    // opening the stage.
    EXPECT_EQ(dock().last(), QStringLiteral("Continue show"));
    click(QStringLiteral("gigPage.dock.start"));
    EXPECT_EQ(snackText(),
        QStringLiteral("The remaining songs are no longer in your library — remove their rows or re-add the songs."));
    EXPECT_TRUE(scope.log.calls.isEmpty());
}

TEST_F(PageTest, RemovingASongRowAndUndoBringsEverythingBack)
{
    const auto a = addSong(QStringLiteral("Alpha"));
    const auto b = addSong(QStringLiteral("Beta"));
    // Fills the row with a mark, a cue, live notes and a recording, so that an undo which only put
    // the song back would be caught.
    SetlistItem rich = row(b, true);
    rich.cue = QStringLiteral("Capo 2");
    rich.liveNotes = QStringLiteral("Crowd sang along");
    rich.liveRecordings = {AudioAttachment{.id = QStringLiteral("r1"), .fileName = QStringLiteral("take.m4a")}};
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), rich});
    open(gig);
    EXPECT_EQ(text(QStringLiteral("gigRow.1.cue")), QStringLiteral("Capo 2"));
    // One live note and one recording make the 2.
    EXPECT_EQ(text(QStringLiteral("gigRow.1.live")), QStringLiteral("2 from the night"));
    click(QStringLiteral("gigRow.1.menu"));
    choose(QStringLiteral("remove"));
    EXPECT_EQ(held(gig)->items.size(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("“Beta” removed from the gig"));
    pressSnackAction();
    ASSERT_TRUE(waitUntil([&] { return held(gig)->items.size() == 2; }));
    // Compares the whole item and its position: the restored row must be equal to the removed one
    // and stand at index 1 again.
    EXPECT_EQ(held(gig)->items[1], rich);
}

TEST_F(PageTest, DraggingTheSecondRowOfTheSameSongMovesThatRow)
{
    const auto a = addSong(QStringLiteral("Alpha"));
    const auto b = addSong(QStringLiteral("Beta"));
    // The cue is what tells the two rows of Alpha apart, since both carry the same song id.
    SetlistItem again = row(a);
    again.cue = QStringLiteral("reprise");
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), row(b)});
    // A song may stand twice in a set (the stage issue allows it); store it as a file would hold it.
    auto copy = std::make_shared<Setlist>(*held(gig));
    copy->items.append(again);
    // The copy has the same id as the gig it was made from, so the original is deleted first and
    // the copy then takes its place.
    await(scope.setlistController->deleteSetlist(held(gig)));
    await(scope.setlistController->restoreSetlist(copy));
    open(copy);
    ASSERT_EQ(page->runningOrder()->count(), 3);

    QWidget* handle = find(QStringLiteral("gigRow.2.handle"));
    ASSERT_NE(handle, nullptr);
    QWidget* list = page->runningOrder();
    // The pointer's path is worked out in the list's coordinates, because the grip itself may move
    // while its row is dragged.
    const QPoint start = handle->mapTo(list, handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // Moves up in steps of 6 pixels, as a real drag sends many small moves. Each point is mapped
    // from the list to the grip anew, so the path stays straight even when the grip has moved
    // since the last step. The release comes at y = 2, just inside the list's top edge.
    for (int y = start.y(); y > 2; y -= 6)
        QTest::mouseMove(handle, handle->mapFrom(list, QPoint(start.x(), y)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(list, QPoint(start.x(), 2)));
    // Checking song ids alone would prove little: a move of the wrong Alpha row would also leave
    // Alpha on top. Waiting for the cue at index 0 shows that the dragged row itself arrived,
    // giving reprise, Alpha, Beta.
    ASSERT_TRUE(waitUntil([&] { return held(copy)->items[0].cue == QLatin1String("reprise"); }));
    const auto order = held(copy)->items;
    EXPECT_EQ(order[0].songId, a->id);
    EXPECT_EQ(order[1].songId, a->id);
    EXPECT_TRUE(order[1].cue.isEmpty()) << "the first row of the song stayed itself";
    EXPECT_EQ(order[2].songId, b->id);
}

// The grip driven as a mouse drives it: through the window, which hands every event to the widget
// the press landed on, with the page's scroll area laying out and queued events running between
// the moves. The dragged row is the taller one (a cue line), which must still pass the first.
TEST_F(PageTest, TheGripReordersTheRunningOrderAndACalledOffDragChangesNothing)
{
    const auto a = addSong(QStringLiteral("Alpha"));
    const auto b = addSong(QStringLiteral("Beta"));
    const auto c = addSong(QStringLiteral("Gamma"));
    SetlistItem cued = row(b);
    cued.cue = QStringLiteral("capo 2");
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), cued, row(c)});
    open(gig);
    QWindow* win = window.windowHandle();
    ASSERT_NE(win, nullptr);
    // Joins the titles of the stored rows, so an order can be compared as one string. It
    // dereferences the song id and the song found, so it is fit only for sets whose rows all have
    // a song in the library.
    auto storedOrder = [&] {
        QStringList titles;
        for (const SetlistItem& item : held(gig)->items)
            titles << scope.setlistController->songById(*item.songId)->title;
        return titles.join(QLatin1Char(' '));
    };
    // Mouse events go to the native window here, so points inside a widget must first be turned
    // into window coordinates.
    auto inWindow = [&](const QWidget* w, QPoint p) { return w->mapTo(&window, p); };
    // Presses Beta's grip and holds it a little above the first row; answers the pointer.
    auto liftBetaOverTheTop = [&] {
        // Leaves the left button down, so the caller must release it. EXPECT is used because
        // ASSERT returns without a value and cannot stand in a lambda that returns a point.
        // Without a grip the answer is a null point.
        ReorderableList* list = page->runningOrder();
        QWidget* grip = find(QStringLiteral("gigRow.1.handle"));
        EXPECT_NE(grip, nullptr);
        if (!grip)
            return QPoint();
        const QPoint start = inWindow(grip, grip->rect().center());
        const int top = inWindow(list, QPoint(0, 0)).y() - 10;
        QTest::mousePress(win, Qt::LeftButton, {}, start);
        QPoint at = start;
        // The returned point is the first step at or above the goal, and no move is sent to it.
        // For example, from y = 100 with the goal at 50, moves are sent at 100, 94 and so on down
        // to 52, and the answer is 46.
        for (; at.y() > top; at.ry() -= 6)
            QTest::mouseMove(win, at);
        EXPECT_TRUE(list->isDragging());
        return at;
    };

    // Three ways to end a drag that must leave the order alone. Each starts with the left button
    // held and ends with it released, so that the next one begins from a clean pointer state.
    const struct {
        const char* what;
        std::function<void(QPoint pointer)> end;
    } calledOff[] = {
        {"released beside the list", [&](QPoint pointer) {
             // Lies 40 pixels past the list's right edge at the pointer's present height, so only
             // the sideways distance can call the drag off. The move comes before the release, to
             // let the list see the pointer leave.
             const QPoint beside(inWindow(page->runningOrder(), QPoint(page->runningOrder()->width() + 40, 0)).x(), pointer.y());
             QTest::mouseMove(win, beside);
             QTest::mouseRelease(win, Qt::LeftButton, {}, beside);
         }},
        {"Escape", [&](QPoint pointer) {
             // Escape comes while the button is still down; the release after it must not drop the
             // row after all.
             QTest::keyClick(win, Qt::Key_Escape);
             QTest::mouseRelease(win, Qt::LeftButton, {}, pointer);
         }},
        {"a second button", [&](QPoint pointer) {
             // The right press interrupts the drag with the left button still held, and both
             // buttons are then let go.
             QTest::mousePress(win, Qt::RightButton, {}, pointer);
             QTest::mouseRelease(win, Qt::RightButton, {}, pointer);
             QTest::mouseRelease(win, Qt::LeftButton, {}, pointer);
         }},
    };
    ReorderableList* list = page->runningOrder();
    // The rows' resting positions, taken before the first drag. They are compared after each
    // called-off drag, since an unchanged store would not show a row left out of place on screen.
    QList<int> places;
    for (int i = 0; i < list->count(); ++i)
        places << list->rowAt(i)->y();
    for (const auto& way : calledOff) {
        SCOPED_TRACE(way.what);
        // The argument is evaluated first, so Beta is lifted before the chosen ending runs.
        way.end(liftBetaOverTheTop());
        settle();
        // Escape must end the drag only and not also close the page.
        EXPECT_EQ(page, navigator->top()->content());
        // The positions and the list pointer were taken before the loop and are used again in it,
        // so the loop cannot go on if the page has replaced its list.
        ASSERT_EQ(page->runningOrder(), list);
        EXPECT_FALSE(list->isDragging());
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->rowAt(i)->y(), places[i]) << "row " << i << " is back in its place";
        EXPECT_EQ(storedOrder(), QStringLiteral("Alpha Beta Gamma"));
    }

    // While Beta is held over the top, the gap opens there and Alpha moves down out from under it.
    QWidget* alpha = list->rowAt(0);
    const QPoint pointer = liftBetaOverTheTop();
    EXPECT_GT(alpha->y(), places[0]);
    QTest::mouseRelease(win, Qt::LeftButton, {}, pointer);
    // Unlike the cases above, this release happens over the list, so the new order is stored. The
    // write is asynchronous, and the order is therefore waited for.
    ASSERT_TRUE(waitUntil([&] { return storedOrder() == QLatin1String("Beta Alpha Gamma"); })) << storedOrder().toStdString();
    settle();
    // The cue must travel with Beta to index 0 rather than stay behind at index 1.
    EXPECT_EQ(held(gig)->items[0].cue, QStringLiteral("capo 2"));
    ASSERT_NE(page->runningOrder(), nullptr);
    EXPECT_FALSE(page->runningOrder()->isDragging());
}

TEST_F(PageTest, DeletingTheGigLeavesThePageAndUndoBringsItBack)
{
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12));
    open(gig);
    click(QStringLiteral("gigPage.menu"));
    choose(QStringLiteral("delete"));
    // Deleting closes the page by itself, so the route below it becomes the top one. The snack bar
    // must outlive the page, or there would be nothing to undo with.
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->name() == QLatin1String("first"); }));
    EXPECT_EQ(snackText(), QStringLiteral("Gig deleted"));
    pressSnackAction();
    EXPECT_TRUE(waitUntil([&] { return held(gig) != nullptr; }));
}

TEST_F(PageTest, GigDetailsChecklistAndCues)
{
    const auto song = addSong(QStringLiteral("Song"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(song)});
    open(gig);

    // Started without being awaited, so the test can go on and fill in the fields while the dialog
    // is open. The checklist and cue dialogs below are opened in the same way.
    fireAndForget(page->editGigDetails());
    settle();
    // A decimal comma must be read as a point, giving 12.5, and the blanks around the venue must
    // be trimmed on saving.
    find<QLineEdit>(QStringLiteral("gigDetails.fee.field"))->setText(QStringLiteral("12,50"));
    find<QLineEdit>(QStringLiteral("gigDetails.venue.field"))->setText(QStringLiteral("  Acme Hall "));
    // Notes take several lines: Enter breaks a line, and the field grows from two lines to three.
    auto* notes = find<QPlainTextEdit>(QStringLiteral("gigDetails.notes.field"));
    ASSERT_NE(notes, nullptr);
    // Maps the number of lines typed to the field's height at that moment, with 0 for the empty
    // field. One and two lines fit the starting height, the third makes the field grow and the
    // fourth does not.
    QHash<int, int> heightAt;
    const QStringList noteLines{QStringLiteral("Bad mic"), QStringLiteral("Great owner"), QStringLiteral("Load in back"),
        QStringLiteral("Park behind")};
    heightAt[0] = notes->height();
    for (int i = 0; i < noteLines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, noteLines[i]);
        heightAt[i + 1] = notes->height();
    }
    EXPECT_EQ(heightAt[1], heightAt[0]);
    EXPECT_EQ(heightAt[2], heightAt[0]);
    EXPECT_GT(heightAt[3], heightAt[2]);
    EXPECT_EQ(heightAt[4], heightAt[3]) << "past three lines the notes scroll";
    click(QStringLiteral("gigDetails.save"));
    ASSERT_TRUE(waitUntil([&] { return held(gig)->fee.has_value(); }));
    EXPECT_EQ(held(gig)->fee, std::optional<double>(12.5));
    EXPECT_EQ(held(gig)->venue, QStringLiteral("Acme Hall"));
    EXPECT_EQ(held(gig)->notes, noteLines.join(u'\n'));
    // Opened again, the field shows the stored number, "12.5", and not the text typed earlier,
    // "12,50".
    fireAndForget(page->editGigDetails());
    settle();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("gigDetails.fee.field"))->text(), QStringLiteral("12.5"));
    navigator->maybePop();
    settle();

    fireAndForget(page->openChecklist());
    settle();
    click(QStringLiteral("checklist.suggestion.Guitar"));
    ASSERT_TRUE(waitUntil([&] { return held(gig)->checklist.size() == 1; }));
    EXPECT_EQ(find(QStringLiteral("checklist.suggestion.Guitar")), nullptr) << "no longer suggested";
    find<QLineEdit>(QStringLiteral("checklist.input.field"))->setText(QStringLiteral("guitar"));
    click(QStringLiteral("checklist.add"));
    settle();
    // "Guitar" is already listed, so adding "guitar" must leave the count at 1.
    EXPECT_EQ(held(gig)->checklist.size(), 1) << "the same label in other case is refused";
    for (const char* label : {"Capo", "Tuner", "Cables", "Water"})
        click(QStringLiteral("checklist.suggestion.") + QLatin1String(label));
    // Ticks the first three of five tasks, which gives the "3 of 5 packed" read below. The wait
    // covers both the fifth label and the last tick before the sheet is closed.
    for (int i : {0, 1, 2})
        click(QStringLiteral("checklist.task.%1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return held(gig)->checklist.size() == 5 && held(gig)->checklist[2].done; }));
    navigator->maybePop();
    settle();
    EXPECT_EQ(text(QStringLiteral("gigPage.checklist.text")), QStringLiteral("Prep · 3 of 5 packed"));

    fireAndForget(page->editCue(0));
    settle();
    click(QStringLiteral("cueDialog.chip.Capo 2"));
    click(QStringLiteral("cueDialog.chip.Big finish"));
    // A second chip adds to the field with a separator instead of replacing what the first one
    // wrote.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("promptDialog.field"))->text(), QStringLiteral("Capo 2 · Big finish"));
    click(QStringLiteral("promptDialog.confirm"));
    ASSERT_TRUE(waitUntil([&] { return !held(gig)->items[0].cue.isEmpty(); }));
    EXPECT_EQ(held(gig)->items[0].cue, QStringLiteral("Capo 2 · Big finish"));
}

TEST_F(PageTest, SharingAsTextAndExportingPdfs)
{
    QList<SetlistItem> rows;
    for (int i = 0; i < 12; ++i)
        rows << row(addSong(QStringLiteral("Song %1").arg(i + 1)));
    const auto gig = addGig(QStringLiteral("Friday: Acme/Bar"), on(3, 12), rows);
    open(gig);
    await(page->shareAsText());
    // The expected text is built by the same formatter from the stored gig, so this checks what is
    // handed over for sharing and not the wording of the text.
    EXPECT_EQ(scope.sharer->copiedTexts(), QStringList{setlistToText(*held(gig), songLookup(*scope.setlistController))});
    EXPECT_EQ(snackText(), QStringLiteral("Copied to clipboard"));

    const QString target = home.path() + QStringLiteral("/out.pdf");
    // The answer to the save dialog is queued before the export begins, because the export asks
    // for a path along the way.
    scope.files->queueSave(target);
    fireAndForget(page->exportPdf());
    settle();
    // One page for the order and one for each of the 12 songs make 13. The same number is checked
    // again in the finished file.
    EXPECT_EQ(text(QStringLiteral("songbook.songbook.line")),
        QStringLiteral("The order, then every song on its own page with lyrics & chords — 13 pages, ready to print."));
    click(QStringLiteral("songbook.songbook"));
    EXPECT_EQ(snackText(), QStringLiteral("Building the songbook…"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(target); }));
    // The colon and the slash in the gig's name each become an underscore in the suggested file
    // name.
    EXPECT_EQ(scope.files->saveCalls(), QStringList{QStringLiteral("Friday_ Acme_Bar songbook.pdf")});
    QProcess info;
    // Reads the page count and paper size with an outside tool, so pdfinfo must be installed where
    // the tests run. The text compared below includes the tool's column spacing.
    info.start(QStringLiteral("pdfinfo"), {target});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Pages:           13"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("(A4)"))) << out.toStdString();

    // A failing save is told, not swallowed.
    scope.files->failWith(std::make_exception_ptr(std::runtime_error("disk full")));
    fireAndForget(page->exportPdf());
    settle();
    click(QStringLiteral("songbook.runningOrder"));
    // Waits for this exact text, since a message from the earlier export may still be showing.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Couldn’t export the PDF."); }));
    scope.files->failWith(nullptr);
}

TEST_F(PageTest, TheRunningClockStartsPausesAndResetsWithUndo)
{
    const auto song = addSong(QStringLiteral("Song"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(song)});
    open(gig);
    auto* chip = find<RunningClockChip>(QStringLiteral("runningClock.chip"));
    ASSERT_NE(chip, nullptr);
    // The show clock is shared through the scope, so the test waits until it belongs to this gig
    // before reading the time.
    ASSERT_TRUE(waitUntil([&] { return scope.clockOfShow->isFor(gig->id); }));
    EXPECT_EQ(chip->timeText(), QStringLiteral("0:00"));

    // Holding a clock at zero resets nothing.
    QTest::mousePress(chip, Qt::LeftButton);
    advance(600);
    QTest::mouseRelease(chip, Qt::LeftButton);
    settle();
    EXPECT_TRUE(snackText().isEmpty());
    // The release that ends a long press must not count as a click, or the clock would start here.
    EXPECT_FALSE(chip->isRunning());

    chip->click();
    ASSERT_TRUE(waitUntil([&] { return chip->isRunning(); }));
    // Times are given in milliseconds: 65000 is 65 seconds, shown as 1:05.
    advance(65000);
    EXPECT_EQ(chip->timeText(), QStringLiteral("1:05"));

    QTest::mousePress(chip, Qt::LeftButton);
    advance(500);
    QTest::mouseRelease(chip, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Show clock reset"));
    EXPECT_EQ(chip->timeText(), QStringLiteral("0:00"));
    // Undo gives back both the time and the running state, so the clock goes on counting from
    // 1:05.
    pressSnackAction();
    ASSERT_TRUE(waitUntil([&] { return chip->isRunning(); }));
    EXPECT_EQ(chip->timeText(), QStringLiteral("1:05"));
    // 65 + 3535 seconds make 3600, the point at which the display gains an hours part.
    advance(3535000);
    EXPECT_EQ(chip->timeText(), QStringLiteral("1:00:00"));
}

TEST_F(PageTest, TheAddSongsSheetAddsNotesThroughTheirLibrarySong)
{
    auto note = std::make_shared<Note>(Note{.title = QStringLiteral("Midnight Train"), .lyrics = QStringLiteral("All aboard")});
    await(scope.notesController->save(note));
    // Saved like the other note but with neither title nor lyrics, so that it has an id by which
    // its absence from the sheet can be checked.
    auto empty = std::make_shared<Note>(Note{});
    await(scope.notesController->save(empty));
    const auto cover = addSong(QStringLiteral("Salt & Vinegar"), std::nullopt, std::nullopt, SongCategory::covers);
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12));
    open(gig);
    fireAndForget(page->addSongs());
    settle();
    EXPECT_EQ(find(QStringLiteral("addSongs.note.") + empty->id), nullptr) << "an empty song is never listed";
    click(QStringLiteral("addSongs.note.") + note->id);
    ASSERT_TRUE(waitUntil([&] { return held(gig)->items.size() == 1; }));
    // A setlist row refers to a library song, not to a note. Choosing a note therefore yields a
    // song in the own-songs category that remembers the note's id, and the row points to that
    // song.
    const auto mirror = scope.setlistController->songById(*held(gig)->items[0].songId);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->category, SongCategory::mySongs);
    EXPECT_EQ(mirror->sourceNoteId, std::optional<QString>(note->id));
    // The entry stays in the sheet and is marked as being in the set, which is what lets the next
    // tap take it out.
    EXPECT_TRUE(find(QStringLiteral("addSongs.note.") + note->id)->property("inSetlist").toBool());

    // Tapping it again takes the song out; a cover adds itself.
    click(QStringLiteral("addSongs.note.") + note->id);
    ASSERT_TRUE(waitUntil([&] { return held(gig)->items.isEmpty(); }));
    click(QStringLiteral("addSongs.tab.covers"));
    click(QStringLiteral("addSongs.song.") + cover->id);
    ASSERT_TRUE(waitUntil([&] { return held(gig)->items.size() == 1; }));
    find<QLineEdit>(QStringLiteral("addSongs.search.field"))->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(text(QStringLiteral("addSongs.hint")).startsWith(QStringLiteral("No covers yet.")));
}

namespace {

// The store file's identity: a replaced file (every write renames a new one into place) has a
// new inode.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    // Answers 0 when the file cannot be read, for example before the first write.
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST_F(PageTest, ChangesReachTheStoreAndLookingWritesNothing)
{
    const auto a = addSong(QStringLiteral("Alpha"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a)});
    // Writes left over from the setup must finish before the inode is taken, or one of them could
    // replace the file later and look like a write made by the page.
    await(scope.setlistController->settleWrites());
    const QString file = dataDir() + QStringLiteral("/setlists.json");
    const ino_t before = inodeOf(file);
    open(gig);
    fireAndForget(page->addSongs());
    settle();
    click(QStringLiteral("addSongs.done"));
    // Settling again before the comparison gives a write caused by merely looking the time to show
    // up.
    await(scope.setlistController->settleWrites());
    EXPECT_EQ(inodeOf(file), before) << "opening the page and the sheet changes nothing";

    click(QStringLiteral("gigRow.0.badge"));
    await(scope.setlistController->settleWrites());
    EXPECT_NE(inodeOf(file), before);
    // Read back through the store rather than the controller, so the mark is known to be in the
    // file and not only in memory.
    const QList<std::shared_ptr<Setlist>> stored = await(scope.setlistStore.loadAll());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0]->items[0].played);
}

TEST_F(PageTest, TheListOpensAtTheFirstUnplayedSongOnce)
{
    QList<SetlistItem> rows;
    // Songs 0 to 5 are played, so the first unplayed one is at index 6, far enough down to need
    // scrolling. The second gig clears the mark at index 2, which is in view from the start, so
    // its list must stay at the top.
    for (int i = 0; i < 14; ++i)
        rows << row(addSong(QStringLiteral("Song %1").arg(i)), i < 6);
    const auto deep = addGig(QStringLiteral("Deep"), on(3, 12), rows);
    rows[2].played = false;
    const auto shallow = addGig(QStringLiteral("Shallow"), on(3, 12), rows);
    // The height is fixed because the test depends on 14 rows not fitting while the first few do.
    window.resize(800, 600);
    settle();
    struct Case {
        std::shared_ptr<Setlist> gig;
        bool scrolled;
    };
    for (const Case& c : {Case{deep, true}, Case{shallow, false}}) {
        open(c.gig);
        settle();
        EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value() > 0, c.scrolled) << c.gig->name.toStdString();
    }
    // Later changes keep the place the user scrolled to instead of jumping again.
    open(deep);
    settle();
    page->scrollArea()->verticalScrollBar()->setValue(0);
    // Changes a mark while the list stands at the top. If the page looked for the first unplayed
    // song after each change, it would scroll back down to index 6.
    click(QStringLiteral("gigRow.13.badge"));
    settle();
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(PageTest, TheWidePreviewShowsTheChosenSongAsATransposedSectionedSheet)
{
    const auto a = addSong(QStringLiteral("  Harbour Lights "), std::nullopt, 92);
    a->artist = QStringLiteral("The Fakes");
    a->songKey = QStringLiteral("G");
    a->transpose = 2;
    a->lyrics = QStringLiteral("[Verse]\n[G]Lights on the [C]water\n\n[Chorus]\n[D]Home again");
    // The fields above were set on the song after it was added, so it is saved again before the
    // page reads it.
    await(scope.setlistController->saveSong(a));
    const auto quiet = addSong(QStringLiteral("Quiet one"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(a), row(quiet)});
    open(gig);
    // The preview is expected only in the wide layout, so a narrow window would make the checks
    // below meaningless. The first song fills the pane without being tapped, and its title appears
    // without the surrounding blanks.
    ASSERT_TRUE(page->isWide());
    EXPECT_EQ(text(QStringLiteral("songPreview.title")), QStringLiteral("Harbour Lights"));
    // The key it is played in, as the gig's PDF prints it.
    EXPECT_EQ(text(QStringLiteral("songPreview.meta")), QStringLiteral("The Fakes · Key A (+2) · 92 BPM"));
    auto* sheet = find<SectionedSheet>(QStringLiteral("songPreview.lyrics"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->pillOf(0), nullptr);
    ASSERT_NE(sheet->sheetOf(0), nullptr);
    ASSERT_NE(sheet->sheetOf(1), nullptr);
    // The song's own transposition, section by section.
    EXPECT_EQ(sheet->sheetOf(0)->chordAt(0), QStringLiteral("A"));
    EXPECT_EQ(sheet->sheetOf(0)->chordAt(1), QStringLiteral("D"));
    EXPECT_EQ(sheet->sheetOf(1)->chordAt(0), QStringLiteral("E"));

    // A tapped row takes the pane; a song without lyrics says so.
    QWidget* tile = find(QStringLiteral("songTile.") + quiet->id);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(120, tile->height() / 2));
    settle();
    EXPECT_EQ(text(QStringLiteral("songPreview.title")), QStringLiteral("Quiet one"));
    // This song has no artist, key or tempo, so the line is left out instead of standing empty.
    EXPECT_EQ(find(QStringLiteral("songPreview.meta")), nullptr);
    EXPECT_EQ(text(QStringLiteral("songPreview.noLyrics")), QStringLiteral("This song has no lyrics yet."));
    click(QStringLiteral("songPreview.perform"));
    // The stage opens on the song in the preview, although the first unplayed song of the gig is
    // the other one.
    EXPECT_EQ(scope.log.calls, (QStringList{QStringLiteral("stageView %1 %2 show []").arg(quiet->id, gig->id)}));
}
