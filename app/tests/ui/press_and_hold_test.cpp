/*
 * Presses a chip with simulated mouse events and moves the fixture's clock by hand, so the limit
 * between click and hold is tested to the millisecond without waiting.
 */
#include "ui_fixture.h"

#include "kit/ui/chip.h"
#include "kit/ui/press_and_hold.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class PressAndHoldTest : public UiTest
{
protected:
    PressAndHoldTest()
    {
        chip = new Chip(QStringLiteral("E2"), firstPage);
        chip->setGeometry(20, 20, 80, 40);
        chip->show();
        new PressAndHold(chip, [this] { ++holds; });
    }

    void press() { QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(10, 10)); }
    void release() { QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(10, 10)); }

    Chip* chip;
    // Raised by the hold callback; clicks are counted separately by a signal spy.
    int holds = 0;
};

} // namespace

TEST_F(PressAndHoldTest, AHoldOf500msFiresOnceAndSwallowsTheClick)
{
    QSignalSpy clicks(chip, &QAbstractButton::clicked);
    press();
    // One millisecond short of the 500 at which the hold fires.
    clock.advance(499);
    release();
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(clicks.count(), 1) << "a shorter press is a click";

    press();
    clock.advance(500);
    EXPECT_EQ(holds, 1);
    clock.advance(2000);
    release();
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(clicks.count(), 1) << "no click after the hold";
    EXPECT_FALSE(chip->isDown());

    // The next short press is an ordinary click again.
    press();
    release();
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(holds, 1);
}

TEST_F(PressAndHoldTest, HidingThePressedWidgetCancelsTheHold)
{
    press();
    clock.advance(300);
    chip->hide();
    // 300 + 300 = 600 ms is past the limit, so a hold still pending after hide() would fire here.
    clock.advance(300);
    EXPECT_EQ(holds, 0);
}
