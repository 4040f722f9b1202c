/*
 * Checks that keyboard focus and scroll position survive when a piece of a scrolled page is
 * deleted and made anew. The fixture's constructor builds the page and keeps pointers to its
 * scroll area, its column and the current piece. rebuild() swaps the piece and repoints part, so a
 * widget found under the old piece has to be looked up again afterwards. The two tests differ in
 * where the focus sits before the swap: inside the piece, or on a row outside it.
 */
#include "ui_fixture.h"

#include "kit/ui/focus_handover.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A long scrolling page whose part in the middle is rebuilt as pages rebuild theirs: the old part
// hidden and deleted, a new one of the same names put in its place.
class FocusHandoverTest : public UiTest
{
protected:
    FocusHandoverTest()
    {
        QWidget* page = pushPage(QStringLiteral("long"));
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* body = new QWidget;
        column = new QVBoxLayout(body);
        for (int i = 0; i < 30; ++i) {
            // The part goes in ahead of row 20, so 20 rows lie above it and 10 below, and the page
            // can scroll either way around it.
            if (i == 20) {
                part = makePart();
                column->addWidget(part);
            }
            auto* row = new QPushButton(QStringLiteral("Row %1").arg(i));
            row->setObjectName(QStringLiteral("row.%1").arg(i));
            row->setFixedHeight(40);
            column->addWidget(row);
        }
        scroll->setWidget(body);
        pageColumn->addWidget(scroll);
        settle();
    }

    static QWidget* makePart()
    {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("part"));
        auto* row = new QVBoxLayout(box);
        for (const char* name : {"part.a", "part.b"}) {
            auto* button = new QPushButton(QString::fromLatin1(name));
            button->setObjectName(QString::fromLatin1(name));
            button->setFixedHeight(40);
            row->addWidget(button);
        }
        return box;
    }

    // Replaces the part as a page rebuilds it.
    void rebuild()
    {
        // Made while the old part is still in place and visible: hiding a widget that holds the
        // focus makes Qt move the focus on, and then it could no longer be told that it was in the
        // part.
        FocusHandover handover(scroll->widget(), {part});
        // Read before the removal. Afterwards indexOf() would give -1, and inserting at -1 appends
        // at the end of the column.
        const int at = column->indexOf(part);
        column->removeWidget(part);
        part->hide();
        // The old part lives on, hidden, until the event loop deletes it, so for a while two
        // widgets of each name exist under the page.
        part->deleteLater();
        part = makePart();
        column->insertWidget(at, part);
        handover.land({part});
        settle();
    }

    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr;
    QWidget* part = nullptr;
};

} // namespace

TEST_F(FocusHandoverTest, TheFocusGoesToTheNewTwinAndThePageDoesNotScroll)
{
    QApplication::setActiveWindow(&window);
    // The part at the bottom of the view, the rows after it out of sight.
    QWidget* b = part->findChild<QWidget*>(QStringLiteral("part.b"));
    const int bottom = b->mapTo(scroll->widget(), QPoint(0, b->height())).y();
    // Puts the button's lower edge 4 px above the bottom of the view. With bottom at 1000 and a
    // viewport 500 high the value is 504, and the view ends at 1004.
    scroll->verticalScrollBar()->setValue(bottom + 4 - scroll->viewport()->height());
    settle();
    const int value = scroll->verticalScrollBar()->value();
    ASSERT_GT(value, 0);
    b->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(b->hasFocus());

    rebuild();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), value);
    // b belonged to the old part and may be deleted by now, so the twin is searched for under the
    // new one.
    QWidget* twin = part->findChild<QWidget*>(QStringLiteral("part.b"));
    EXPECT_TRUE(twin->isVisible());
    EXPECT_TRUE(twin->hasFocus());
}

TEST_F(FocusHandoverTest, WithoutFocusInThePartItOnlyShowsTheNewOne)
{
    QApplication::setActiveWindow(&window);
    QWidget* row = window.findChild<QWidget*>(QStringLiteral("row.3"));
    row->setFocus(Qt::MouseFocusReason);
    rebuild();
    EXPECT_TRUE(row->hasFocus()) << "focus elsewhere is left alone";
    EXPECT_TRUE(part->isVisible());
    auto* hidden = new QPushButton(QStringLiteral("hidden"));
    hidden->hide();
    column->addWidget(hidden);
    // With no old parts there is no focus to hand on, which leaves only the question whether
    // land() shows a widget that was hidden explicitly.
    FocusHandover(scroll->widget(), {}).land({hidden});
    EXPECT_FALSE(hidden->isVisible()) << "a widget hidden on purpose stays hidden";
}
