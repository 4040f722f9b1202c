/*
 * Drives one Slider through its setters, mouse, keys and painted pixels. The fixture gives it a
 * range of 415 to 466 in 51 divisions, so one division is 1, and a fixed width so that pixels can
 * be computed from values. Signal spies are attached after the starting value is set, which leaves
 * the signals of the user's actions to count.
 */
#include "ui_fixture.h"

#include "kit/ui/slider.h"
#include "kit/ui/ui_theme.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A slider 424 wide: its usable track is 400 px between insets of 12.
class SliderTest : public UiTest
{
protected:
    SliderTest()
    {
        slider = new Slider(415, 466, firstPage);
        slider->setDivisions(51);
        slider->setValueLabel([](double v) { return QString::number(std::lround(v)) + QStringLiteral(" Hz"); });
        slider->setGeometry(20, 20, 424, slider->sizeHint().height());
        slider->show();
    }

    // The row 16 px above the bottom edge is where the track runs; the colour test samples the
    // same row. The x is cut to whole pixels, which is far less than half a division (400 / 51 is
    // about 7.8 px).
    QPoint at(double x) const { return QPoint(int(x), slider->height() - 16); }

    Slider* slider;
};

} // namespace

TEST_F(SliderTest, ValuesAreClampedAndSnappedToTheDivisions)
{
    // NaN follows 500, so the slider holds 466 at that point: the expected 415 shows that NaN goes
    // to the minimum and does not keep the old value.
    const struct {
        double in;
        double out;
    } cases[] = {{440.4, 440}, {440.6, 441}, {400, 415}, {500, 466}, {std::nan(""), 415}};
    for (const auto& c : cases) {
        slider->setValue(c.in);
        EXPECT_DOUBLE_EQ(slider->value(), c.out) << c.in;
    }
    slider->setDivisions(0);
    slider->setValue(440.37);
    EXPECT_DOUBLE_EQ(slider->value(), 440.37) << "continuous without divisions";
}

TEST_F(SliderTest, DraggingReportsEachNewValueOnceAndShowsTheLabelOnlyWhileHeld)
{
    slider->setValue(440);
    QSignalSpy started(slider, &Slider::changeStarted);
    QSignalSpy changed(slider, &Slider::changed);
    QSignalSpy ended(slider, &Slider::changeEnded);

    QTest::mousePress(slider, Qt::LeftButton, {}, at(slider->positionOf(430)));
    EXPECT_TRUE(slider->valueLabelShown());
    EXPECT_EQ(slider->valueLabel(), QStringLiteral("430 Hz"));
    // Two pixels are about a quarter of a division, so the value snaps back to 430 and no further
    // change may be reported.
    QTest::mouseMove(slider, at(slider->positionOf(430) + 2)); // within the same step
    QTest::mouseMove(slider, at(slider->positionOf(431)));
    QTest::mouseMove(slider, at(2000)); // far past the end
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(2000));

    ASSERT_EQ(started.count(), 1);
    // The start signal carries the value from before the press, the end signal the one at release.
    EXPECT_DOUBLE_EQ(started.at(0).at(0).toDouble(), 440);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 430);
    EXPECT_DOUBLE_EQ(changed.at(1).at(0).toDouble(), 431);
    EXPECT_DOUBLE_EQ(changed.at(2).at(0).toDouble(), 466);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_DOUBLE_EQ(ended.at(0).at(0).toDouble(), 466);
    EXPECT_FALSE(slider->valueLabelShown());
}

TEST_F(SliderTest, KeysStepByOneDivisionAndStopAtTheEnds)
{
    slider->setFocus();
    slider->setValue(465);
    QSignalSpy changed(slider, &Slider::changed);
    QSignalSpy ended(slider, &Slider::changeEnded);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 466);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 466);
    EXPECT_EQ(changed.count(), 1) << "no change at the end";
    EXPECT_EQ(ended.count(), 2) << "each key step ends its change";
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(slider->value(), 415);
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(slider->value(), 416);

    // Page keys move a tenth of the range, snapped.
    QTest::keyClick(slider, Qt::Key_PageUp);
    // A tenth of 51 is 5.1, so 416 goes to 421.1 and snaps to 421.
    EXPECT_DOUBLE_EQ(slider->value(), 421);
}

TEST_F(SliderTest, AnOwnColourFillsTheTrackAndThumbUntilTheThemeIsAskedBack)
{
    slider->setDivisions(0); // no tick dots on the track
    slider->setValue(440);
    // Gives the pixel at value and the one at 460, which lies beyond the thumb at 440 and so in
    // the unfilled part.
    const auto pixelsAt = [this](double value) {
        const QImage image = slider->grab().toImage();
        const int y = slider->height() - 16;
        return std::pair{image.pixelColor(int(slider->positionOf(value)), y).rgb(),
            image.pixelColor(int(slider->positionOf(460)), y).rgb()};
    };
    const QColor layer(0x4E, 0xBC, 0xB0);
    slider->setColour(layer);
    const auto [filled, rest] = pixelsAt(425);
    EXPECT_EQ(filled, layer.rgb()) << "the filled track";
    EXPECT_EQ(pixelsAt(440).first, layer.rgb()) << "the thumb";
    EXPECT_NE(rest, layer.rgb());
    EXPECT_NE(rest, uiColours().primaryContainer.rgb()) << "the rest of the track is the colour, lighter";

    // An invalid colour is how a caller hands the slider back to the theme.
    slider->setColour(QColor());
    EXPECT_EQ(pixelsAt(425).first, uiColours().primary.rgb());
    EXPECT_EQ(pixelsAt(425).second, uiColours().primaryContainer.rgb());
}
