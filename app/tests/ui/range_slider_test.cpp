/*
 * Drives a two-thumb slider by mouse, keys and setters. User input only emits rangeRequested with
 * a proposed pair; the slider's own values stay put until setValues() is called, so each request
 * starts from the same 2.0 and 6.0.
 */
#include "ui_fixture.h"

#include "kit/ui/range_slider.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class RangeSliderTest : public UiTest
{
public:
    RangeSliderTest()
    {
        slider = new RangeSlider(firstPage);
        slider->setGeometry(0, 0, 424, 40);
        slider->setBounds(0.0, 10.0);
        slider->setValues(2.0, 6.0);
        slider->show();
    }

    // Rounds to a whole pixel, so pressed values are only approximate and are checked to within
    // 0.05. 20 is half the slider's height.
    QPoint at(double value) const { return QPoint(int(std::lround(slider->xFor(value))), 20); }
    // Needs at least one recorded signal, since last() has nothing to return on an empty spy.
    std::pair<double, double> lastRequest(const QSignalSpy& spy) const
    {
        const auto args = spy.last();
        return {args.at(0).toDouble(), args.at(1).toDouble()};
    }

    RangeSlider* slider;
};

TEST_F(RangeSliderTest, APressMovesTheNearerThumbAndTheSliderWaitsForTheOwner)
{
    QSignalSpy spy(slider, &RangeSlider::rangeRequested);
    // 5.0 is 1 away from the end and 3 away from the start, so the end moves.
    QTest::mousePress(slider, Qt::LeftButton, {}, at(5.0));
    ASSERT_EQ(spy.count(), 1);
    auto [s, e] = lastRequest(spy);
    EXPECT_DOUBLE_EQ(s, 2.0);
    EXPECT_NEAR(e, 5.0, 0.05);
    // Nothing moves until the owner accepts the pair.
    EXPECT_DOUBLE_EQ(slider->end(), 6.0);

    QTest::mouseMove(slider, at(1.0));
    std::tie(s, e) = lastRequest(spy);
    // The dragged end stops at the start instead of passing it.
    EXPECT_DOUBLE_EQ(s, 2.0);
    EXPECT_DOUBLE_EQ(e, 2.0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(1.0));

    QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
    std::tie(s, e) = lastRequest(spy);
    EXPECT_NEAR(s, 0.5, 0.05);
    EXPECT_DOUBLE_EQ(e, 6.0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.5));
}

TEST_F(RangeSliderTest, KeysStepTheFocusedThumbAndSwitchThumbs)
{
    QSignalSpy spy(slider, &RangeSlider::rangeRequested);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    auto [s, e] = lastRequest(spy);
    EXPECT_DOUBLE_EQ(s, 2.1);
    EXPECT_DOUBLE_EQ(e, 6.0);
    // Down changes the focused thumb, so Left lowers the end to 5.9. The start is 2.0 again
    // because 2.1 was never accepted.
    QTest::keyClick(slider, Qt::Key_Down);
    QTest::keyClick(slider, Qt::Key_Left);
    std::tie(s, e) = lastRequest(spy);
    EXPECT_DOUBLE_EQ(s, 2.0);
    EXPECT_DOUBLE_EQ(e, 5.9);
}

TEST_F(RangeSliderTest, ValuesAreKeptInsideTheBoundsAndInOrder)
{
    // -3 is raised to the lower bound 0 and the pair is put in order, giving 0 and 8. Narrowing
    // the bounds then pulls 8 down to 4.
    slider->setValues(8.0, -3.0);
    EXPECT_DOUBLE_EQ(slider->start(), 0.0);
    EXPECT_DOUBLE_EQ(slider->end(), 8.0);
    slider->setBounds(0.0, 4.0);
    EXPECT_DOUBLE_EQ(slider->end(), 4.0);
}

} // namespace
