/*
 * Clicks and calls a SegmentedControl to check selection, reporting, labels and widths, then
 * checks a StatusPill and an ExtendedFab directly. The control's own fixture swaps in fake haptics
 * for the time of each test, so the ticks a click causes can be counted. The remaining tests need
 * only the common UI fixture and build their widgets themselves.
 */
#include "ui_fixture.h"

#include "kit/ui/extended_fab.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/status_pill.h"
#include "platform/fakes/fake_haptics.h"
#include "platform/haptics.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

#include <cstdlib>

namespace {

class SegmentedControlTest : public UiTest
{
protected:
    // The fake is installed before the control exists, so nothing the control does can reach
    // another implementation. The fixture keeps its own pointer to it in order to read the
    // recorded requests.
    SegmentedControlTest()
    {
        Haptics::install(haptics);
        control = new SegmentedControl(QStringLiteral("shelf"),
            {{QStringLiteral("My songs (12)"), {}}, {QStringLiteral("Covers (3)"), {}}, {QStringLiteral("Demos"), {}}}, 0,
            firstPage);
        control->setGeometry(10, 10, 420, 40);
        control->show();
        settle();
    }
    // The installed haptics are global, and without this reset a later test would go on using this
    // test's fake.
    ~SegmentedControlTest() override { Haptics::install(nullptr); }

    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
    SegmentedControl* control;
};

} // namespace

TEST_F(SegmentedControlTest, ClickingASegmentSelectsItAndReportsOnlyUserChoices)
{
    QSignalSpy picked(control, &SegmentedControl::picked);
    // Segments are found by the control's name, a dot and their index from 0, so "shelf.1" is the
    // second one.
    auto* covers = control->findChild<QAbstractButton*>(QStringLiteral("shelf.1"));
    ASSERT_NE(covers, nullptr);
    QTest::mouseClick(covers, Qt::LeftButton);
    EXPECT_EQ(control->selectedIndex(), 1);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(covers->isChecked());
    EXPECT_FALSE(control->segment(0)->isChecked()) << "one segment at a time";
    // Compares the whole list, so a second or a different request would fail as well.
    EXPECT_EQ(haptics->requests(), QStringList{QStringLiteral("selection")});

    QTest::mouseClick(covers, Qt::LeftButton);
    EXPECT_EQ(picked.count(), 2) << "picking the selected one again still reports";
    EXPECT_EQ(haptics->requests().size(), 1) << "but no new tick";

    control->setSelectedIndex(2);
    EXPECT_EQ(picked.count(), 2) << "code does not report";
    EXPECT_TRUE(control->segment(2)->isChecked());
    // The valid indexes are 0 to 2. With 7 the earlier choice has to stand, neither cleared nor
    // moved to the last segment.
    control->setSelectedIndex(7);
    EXPECT_EQ(control->selectedIndex(), 2) << "an index outside the control is ignored";
}

TEST_F(SegmentedControlTest, LabelsChangeInPlaceAndStayPlainText)
{
    control->setLabel(0, QStringLiteral("My songs (13) & <b>more</b>"));
    EXPECT_EQ(control->label(0), QStringLiteral("My songs (13) & <b>more</b>"));
    // A button normally turns an ampersand in its text into a shortcut. Doubling it would avoid
    // that but change text(), so this check and the next together demand that the label is kept as
    // given.
    EXPECT_EQ(control->segment(0)->text(), control->label(0));
    EXPECT_TRUE(control->segment(0)->shortcut().isEmpty()) << "an & is text, not a mnemonic";
}

// Segments share the control's width equally; laid out at the width it asks for (as a form
// aligned left gives it), a long label next to short ones must still show whole.
TEST_F(UiTest, ASegmentedControlAsksForRoomForItsWidestLabel)
{
    const struct {
        const char* name;
        QList<Segment> segments;
    } cases[] = {
        {"one long among short", {{QStringLiteral("Auto")}, {QStringLiteral("8")}, {QStringLiteral("16")}, {QStringLiteral("32")}}},
        {"all alike", {{QStringLiteral("1 bar")}, {QStringLiteral("2 bars")}, {QStringLiteral("4 bars")}}},
        {"with a glyph", {{QStringLiteral("Everything"), QStringLiteral("check")}, {QStringLiteral("A")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* form = new QWidget(firstPage);
        auto* column = new QVBoxLayout(form);
        auto* control = new SegmentedControl(QStringLiteral("length"), c.segments, 0, form);
        // Aligned left, the control gets the width it asks for and is not stretched over the 900
        // px of the form, which would hide a request that is too small.
        column->addWidget(control, 0, Qt::AlignLeft);
        form->setGeometry(0, 0, 900, 120);
        form->show();
        settle();
        for (int i = 0; i < control->count(); ++i) {
            QAbstractButton* segment = control->segment(i);
            // Adding up the segments' own widths is not enough when the shares are equal. Hints of
            // 60, 20, 20 and 20 add up to 120, which gives each segment 30 and cuts the first; the
            // control has to ask for 4 times 60.
            EXPECT_GE(segment->width(), segment->sizeHint().width()) << segment->text().toStdString();
            // One pixel of difference is allowed, since a width need not divide evenly: 100 px for
            // three segments makes 33, 33 and 34.
            EXPECT_LE(std::abs(segment->width() - control->segment(0)->width()), 1) << "equal shares";
        }
        delete form;
    }
}

TEST_F(UiTest, StatusPillReadsItsStateInGreenOrAmber)
{
    StatusPill pill(false);
    EXPECT_EQ(pill.text(), QStringLiteral("In progress"));
    // The colour is copied before the state changes. Only the balance of the channels is checked,
    // so shades may be adjusted as long as they still read as amber and green.
    const QColor amber = pill.colour();
    pill.setFinished(true);
    EXPECT_EQ(pill.text(), QStringLiteral("Finished"));
    const QColor green = pill.colour();
    EXPECT_GT(green.green(), green.red());
    EXPECT_GT(amber.red(), amber.blue());
    EXPECT_GT(pill.sizeHint().width(), 60);
}

TEST_F(UiTest, ExtendedFabSitsAtTheBottomRightOfItsPage)
{
    auto* page = pushPage(QStringLiteral("fabPage"));
    settle();
    auto* fab = new ExtendedFab(QStringLiteral("add"), QStringLiteral("Song in album"), page);
    fab->show();
    // The button is placed before the page gets its final size. The checks therefore hold only if
    // it follows the resize without being placed again.
    fab->placeInParent();
    page->resize(600, 400);
    settle();
    // QRect::right() is left + width - 1, so a button touching the edge of the 600 px page gives
    // 599.
    EXPECT_LE(fab->geometry().right(), page->width());
    EXPECT_LE(fab->geometry().bottom(), page->height());
    EXPECT_GT(fab->geometry().left(), page->width() / 2);
    EXPECT_EQ(fab->text(), QStringLiteral("Song in album"));
}
