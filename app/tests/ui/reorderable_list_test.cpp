/*
 * Drives a ReorderableList with simulated mouse events and checks the resulting order, the
 * reordered signal and the row positions. build() creates the list and its rows, and dragBy()
 * plays a whole press, move and release on one row's handle. Both work through the members `list`
 * and `vertical`, so build() has to run before the other helpers. Time comes from the fixture's
 * clock, which lets a press-and-hold pass without waiting.
 */
#include "ui_fixture.h"

#include "kit/ui/reorderable_list.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Rows of 40 px named "row.<n>" with a 30-px handle at their leading end, over a list of 200 px.
class ReorderableListTest : public UiTest
{
protected:
    // Overwrites `list` without deleting an earlier one, so a test that builds in a loop deletes
    // its list at the end of each round. Each handle is a child of its row and therefore travels
    // with it.
    void build(Qt::Orientation orientation, int rows = 5)
    {
        vertical = orientation == Qt::Vertical;
        list = new ReorderableList(orientation, firstPage);
        for (int i = 0; i < rows; ++i) {
            auto* row = new QLabel(QString::number(i));
            row->setObjectName(QStringLiteral("row.%1").arg(i));
            row->setFixedSize(orientation == Qt::Vertical ? QSize(200, 40) : QSize(40, 200));
            auto* handle = new QWidget(row);
            handle->setGeometry(0, 0, 30, 30);
            list->addRow(row, handle);
        }
        list->setGeometry(0, 0, list->sizeHint().width(), list->sizeHint().height());
        list->show();
        settle();
    }
    // Takes the first child widget of the row, so the handle must remain the only widget inside
    // the label, and a row without one breaks the call to first().
    QWidget* handle(int row) const { return list->rowAt(row)->findChildren<QWidget*>().first(); }
    // Reads the texts that build() gave the rows, which are their original indexes. The result is
    // thus the old numbers in their present order: "1 0 2 3 4" means the first two rows have
    // changed places.
    QStringList order() const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << static_cast<QLabel*>(list->rowAt(i))->text();
        return names;
    }
    // A point of the list, as the handle of `row` sees it.
    QPoint onHandle(int row, QPoint inList) const { return handle(row)->mapFrom(list, inList); }
    // Presses the handle of `row`, moves by `delta` along the list in small steps, releases.
    void dragBy(int row, int delta, qint64 holdMs = 0)
    {
        QWidget* h = handle(row);
        // The point lies 10 px in from the row's corner and so within the 30 px handle. It is kept
        // in list coordinates.
        const QPoint start = list->rowAt(row)->geometry().topLeft() + QPoint(10, 10);
        QTest::mousePress(h, Qt::LeftButton, {}, onHandle(row, start));
        clock.advance(holdMs);
        // Moves go in steps of 5 px, so a delta of 45 sends nine of them; one that is no multiple
        // of 5 is rounded up in size, and 0 sends none.
        const int unit = delta > 0 ? 5 : -5;
        const QPoint step = vertical ? QPoint(0, unit) : QPoint(unit, 0);
        QPoint at = start;
        for (int moved = 0; moved < std::abs(delta); moved += 5) {
            // The position advances in list coordinates and is mapped to the handle afresh for
            // each event. If the row follows the pointer, its handle moves too, and a point fixed
            // in handle coordinates would drift.
            at += step;
            QTest::mouseMove(h, h->mapFrom(list, at));
        }
        QTest::mouseRelease(h, Qt::LeftButton, {}, h->mapFrom(list, at));
        settle();
    }

    ReorderableList* list = nullptr;
    bool vertical = true;
};

} // namespace

TEST_F(ReorderableListTest, ADropReportsTheOldAndTheFinalIndex)
{
    struct Case {
        const char* name;
        int row;
        int delta;
        int to;
        const char* order;
    };
    // Rows start at 0, 40, 80, 120 and 160. Row 1 moved by 140 has its top at 180, within the last
    // place; row 4 moved by -170 ends at -10, above the first. Leaving the list along its own axis
    // still counts as a drop at that end.
    const std::vector<Case> cases{
        {"first one place down", 0, 45, 1, "1 0 2 3 4"},
        {"second to the end", 1, 140, 4, "0 2 3 4 1"},
        {"last to the top", 4, -170, 0, "4 0 1 2 3"},
        {"past the end stays last", 2, 400, 4, "0 1 3 4 2"},
    };
    for (const Case& c : cases) {
        build(Qt::Vertical);
        QSignalSpy spy(list, &ReorderableList::reordered);
        dragBy(c.row, c.delta);
        ASSERT_EQ(spy.count(), 1) << c.name;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.row) << c.name;
        // The final index is counted with the row already taken out of its old place, so a drop at
        // the end of five rows reports 4 and not 5.
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.to) << c.name;
        EXPECT_EQ(order().join(QLatin1Char(' ')), QString::fromLatin1(c.order)) << c.name;
        // The rows are laid out again in their new order.
        for (int i = 1; i < list->count(); ++i)
            EXPECT_LT(list->rowAt(i - 1)->y(), list->rowAt(i)->y()) << c.name;
        delete list;
    }
}

TEST_F(ReorderableListTest, OnlyTheHandleStartsADragAndASmallMoveIsNoReorder)
{
    build(Qt::Vertical);
    QSignalSpy spy(list, &ReorderableList::reordered);
    QWidget* row = list->rowAt(0);
    // x = 150 is well right of the 30 px handle. The 100 px of travel would span more than two
    // rows, so distance is not what prevents a reorder here.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseMove(row, QPoint(150, 120));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 120));
    dragBy(1, 10);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(order().join(QLatin1Char(' ')), QStringLiteral("0 1 2 3 4"));
}

TEST_F(ReorderableListTest, HorizontalRowsMoveOnlyAfterPressAndHold)
{
    build(Qt::Horizontal);
    QSignalSpy spy(list, &ReorderableList::reordered);
    // The first drag has no hold and must leave the order alone, because the second one starts
    // again from row 0. Its 90 px bring the row's left edge to 90, inside the third place, which
    // begins at 80; hence index 2.
    dragBy(0, 90);
    EXPECT_EQ(spy.count(), 0) << "a quick swipe is not a drag";

    dragBy(0, 90, 500);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 2);
    EXPECT_EQ(order().join(QLatin1Char(' ')), QStringLiteral("1 2 0 3 4"));
}

TEST_F(ReorderableListTest, ACalledOffDragPutsTheRowBackAndReportsNothing)
{
    // The shortcut belongs to the window and fires only while that window is active. Without this
    // line the count of back steps would stay 0 whatever the list did with Escape.
    QApplication::setActiveWindow(&window);
    int backSteps = 0;
    QShortcut back(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(&back, &QShortcut::activated, [&] { ++backSteps; });
    // Each way ends a drag of row 3 that has been held over the top of the list.
    const struct {
        const char* what;
        std::function<void(QWidget* grip, QPoint held)> end;
    } ways[] = {
        {"released beside the list", [this](QWidget* grip, QPoint held) {
             // x = 260 is outside the 200 px wide list while y stays level with it, so only the
             // sideways distance calls the drag off.
             QTest::mouseMove(grip, grip->mapFrom(list, QPoint(260, held.y())));
             QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(list, QPoint(260, held.y())));
         }},
        {"Escape", [this](QWidget* grip, QPoint held) {
             // Escape has to end the drag at once, with the left button still down. The release
             // that follows must then not be taken for a drop.
             QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
             EXPECT_FALSE(list->isDragging());
             QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(list, held));
         }},
        {"a second button", [this](QWidget* grip, QPoint held) {
             QTest::mousePress(grip, Qt::RightButton, {}, grip->mapFrom(list, held));
             EXPECT_FALSE(list->isDragging());
             QTest::mouseRelease(grip, Qt::RightButton, {}, grip->mapFrom(list, held));
             QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(list, held));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        build(Qt::Vertical);
        QSignalSpy spy(list, &ReorderableList::reordered);
        QWidget* grip = handle(3);
        // Row 3 starts at 120, so this point is on its handle. The loop sends moves from y = 130
        // down to 10 and stops with `at` at 5, which is the position passed on to `end`.
        QPoint at(10, 130);
        QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFrom(list, at));
        for (; at.y() > 5; at.ry() -= 5)
            QTest::mouseMove(grip, grip->mapFrom(list, at));
        // Makes sure there is a drag to call off; otherwise the checks below would pass for a list
        // that never started one.
        ASSERT_TRUE(list->isDragging());
        way.end(grip, at);
        settle();
        EXPECT_FALSE(list->isDragging());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(order().join(QLatin1Char(' ')), QStringLiteral("0 1 2 3 4"));
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->rowAt(i)->y(), i * 40) << "row " << i << " is back in its place";
        // Nothing is left holding on: the next drag works as ever.
        dragBy(3, -130);
        EXPECT_EQ(order().join(QLatin1Char(' ')), QStringLiteral("3 0 1 2 4"));
        delete list;
    }
    EXPECT_EQ(backSteps, 0) << "Escape called the drag off and nothing else";
}
