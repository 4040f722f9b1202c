/*
 * Puts a SwitchRow on the first page and flips it by clicks on the row, by clicks on its switch
 * and from code. The toggled signal is for the user's flips, so the tests compare its count with
 * the row's state.
 */
#include "ui_fixture.h"

#include "kit/ui/switch.h"
#include "kit/ui/switch_row.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class SwitchRowTest : public UiTest
{
protected:
    SwitchRowTest()
    {
        row = new SwitchRow(QStringLiteral("Gig reminders"), QStringLiteral("The day before"), firstPage);
        row->setObjectName(QStringLiteral("reminders.gigs"));
        row->setGeometry(0, 0, 400, 72);
        row->show();
    }

    SwitchRow* row;
};

} // namespace

TEST_F(SwitchRowTest, AClickOnTheRowOrTheSwitchFlipsItAndOnlyTheUsersFlipsAreHeard)
{
    QSignalSpy toggled(row, &SwitchRow::toggled);
    // A point near the left end of the 400 px row, to test the row's own area as a click target.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(row->isChecked());
    QTest::mouseClick(row->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(row->isChecked());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());

    row->setChecked(true);
    EXPECT_TRUE(row->isChecked());
    EXPECT_EQ(toggled.count(), 2) << "a rebuild from state is not a user's flip";
}

TEST_F(SwitchRowTest, ADisabledRowIgnoresClicks)
{
    QSignalSpy toggled(row, &SwitchRow::toggled);
    // Qt disables children along with their parent, so the switch must ignore its click as well.
    row->setEnabled(false);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseClick(row->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(row->isChecked());
    EXPECT_EQ(toggled.count(), 0);
}

TEST_F(SwitchRowTest, TheSwitchIsNamedAfterTheRowAndAnEmptySubtitleHidesItsLine)
{
    // The fixture names the row after building it, so the switch's name has to follow a later
    // setObjectName.
    EXPECT_EQ(row->findChild<Switch*>(QStringLiteral("reminders.gigs.switch")), row->switchButton());
    auto subtitleShown = [this] {
        // With an empty subtitle, an empty label left visible would match here, so the check also
        // catches a blank line that still takes up space.
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label->text() == row->subtitle() && label->isVisibleTo(row))
                return true;
        return false;
    };
    EXPECT_TRUE(subtitleShown());
    row->setSubtitle({});
    EXPECT_FALSE(subtitleShown());
}
