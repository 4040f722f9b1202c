/*
 * Checks the text and limit helpers of StudioAdjustments, then works the pan, trim and fade,
 * timing and card volume controls of an open studio through key presses, clicks and mouse events.
 * AdjustmentsTest opens a demo with one layer and hands back its track, so a test can set odd
 * values before a dialog opens and read the same object afterwards. The stored counter goes up
 * with libraryChanged, which separates a layer that merely changed from a change that was
 * announced to the library. The controls differ in when they store: pan on closing, trim and
 * timing on each step, the card slider on release.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/studio_adjustments.h"
#include "kit/ui/slider.h"
#include "support/await.h"

#include <QTest>

namespace {

TEST(StudioAdjustmentTexts, LabelsAndLimits)
{
    EXPECT_EQ(StudioAdjustments::panLabel(0.0), QStringLiteral("Centre"));
    EXPECT_EQ(StudioAdjustments::panLabel(0.3), QStringLiteral("Right 30%"));
    EXPECT_EQ(StudioAdjustments::panLabel(-0.3), QStringLiteral("Left 30%"));
    struct Limit {
        qint64 duration;
        qint64 limit;
    };
    // The durations cover four cases: 6,000 gives its half; 40,000 would give 20,000 but stops at
    // 15,000; 1,500 would give 750 but is raised to 1,000; and a length of 0 still gets a usable
    // range of 10,000.
    for (const Limit& c : {Limit{6'000, 3'000}, Limit{40'000, 15'000}, Limit{1'500, 1'000}, Limit{0, 10'000}})
        EXPECT_EQ(StudioAdjustments::trimLimit(c.duration), c.limit) << c.duration;
    EXPECT_EQ(StudioAdjustments::secs(0), QStringLiteral("0.0s"));
    EXPECT_EQ(StudioAdjustments::secs(1500), QStringLiteral("1.5s"));
    // The sign turns into a word and the number is shown without it, so -35 reads as 35 ms
    // earlier. Zero has a text of its own.
    EXPECT_EQ(StudioAdjustments::timingHeadline(0), QStringLiteral("On the grid"));
    EXPECT_EQ(StudioAdjustments::timingHeadline(-35), QStringLiteral("35 ms earlier"));
    EXPECT_EQ(StudioAdjustments::timingHeadline(400), QStringLiteral("400 ms later"));
}

class AdjustmentsTest : public StudioHostTest
{
protected:
    TrackPtr open(qint64 lengthMs)
    {
        loadAll();
        ProjectPtr demo = addWavDemo(QStringLiteral("Adjust"), {lengthMs});
        openStudio(demo);
        // Connected only after openStudio, so signals sent while the demo is added and opened
        // don't count.
        QObject::connect(scope.performanceController.get(), &PerformanceController::libraryChanged, [this] { ++stored; });
        return demo->tracks[0];
    }
    void menu(const QString& value)
    {
        // The card rebuilds its widgets under the same names, so index 0 is the single layer that
        // open() made.
        click(QStringLiteral("layerCard.0.menu"));
        choose(value);
        runUntil([] { return true; });
    }
    void key(const QString& slider, Qt::Key k, int times = 1)
    {
        auto* s = find<Slider>(slider);
        // ASSERT leaves this helper only, not the calling test, which runs on after the failure is
        // recorded.
        ASSERT_NE(s, nullptr) << slider.toStdString();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(s, k);
        runUntil([] { return true; });
    }
    int stored = 0;
};

TEST_F(AdjustmentsTest, ThePanDialogStoresOnceWhenClosedAndOnlyAChange)
{
    TrackPtr layer = open(4000);
    menu(QStringLiteral("pan"));
    EXPECT_EQ(text(QStringLiteral("panDialog.title")), QStringLiteral("Pan — Layer 1"));
    EXPECT_EQ(text(QStringLiteral("panDialog.value")), QStringLiteral("Centre"));
    // Three steps from the centre give 30%, so one arrow key moves the pan by 0.1.
    key(QStringLiteral("panDialog.slider"), Qt::Key_Right, 3);
    EXPECT_EQ(text(QStringLiteral("panDialog.value")), QStringLiteral("Right 30%"));
    EXPECT_EQ(layer->pan, 0.0) << "nothing stored while open";
    click(QStringLiteral("panDialog.done"));
    runUntil([] { return true; });
    // Adding 0.1 three times in floating point doesn't give exactly 0.3, hence the tolerance.
    EXPECT_NEAR(layer->pan, 0.3, 1e-9);
    EXPECT_EQ(stored, 1);

    menu(QStringLiteral("pan"));
    // Goes from 0.3 to 0.4 and back. Closing compares the result with the layer, not whether the
    // slider was touched.
    key(QStringLiteral("panDialog.slider"), Qt::Key_Right);
    key(QStringLiteral("panDialog.slider"), Qt::Key_Left);
    click(QStringLiteral("panDialog.done"));
    runUntil([] { return true; });
    EXPECT_EQ(stored, 1) << "moved and moved back: nothing stored";
    EXPECT_EQ(text(QStringLiteral("layerCard.0.panText")), QStringLiteral("R30"));
}

TEST_F(AdjustmentsTest, TrimAndFadeOpenWithinTheirRangesAndStoreAllFourOnEveryChange)
{
    TrackPtr layer = open(6000);
    layer->trimStartMs = 5000; // beyond the 3,000-ms limit of a 6-s layer
    // Beyond the fade range as well, which ends at 5,000 ms for this layer.
    layer->fadeOutMs = 9000;
    menu(QStringLiteral("trimfade"));
    EXPECT_EQ(text(QStringLiteral("trimFadeDialog.title")), QStringLiteral("Trim & fade · Layer 1"));
    EXPECT_DOUBLE_EQ(find<Slider>(QStringLiteral("trimFadeDialog.trimStart"))->maximum(), 3000);
    EXPECT_EQ(text(QStringLiteral("trimFadeDialog.trimStartText")), QStringLiteral("3.0s"));
    EXPECT_EQ(text(QStringLiteral("trimFadeDialog.fadeOutText")), QStringLiteral("5.0s"));
    // End jumps to the maximum in one change. That single change writes all four values as the
    // dialog holds them, so the untouched trim start drops from 5,000 to 3,000 and the fade out
    // from 9,000 to 5,000.
    key(QStringLiteral("trimFadeDialog.fadeIn"), Qt::Key_End);
    EXPECT_EQ(layer->fadeInMs, 5000);
    EXPECT_EQ(layer->trimStartMs, 3000);
    EXPECT_EQ(layer->fadeOutMs, 5000);
    EXPECT_EQ(layer->trimEndMs, 0);
    click(QStringLiteral("trimFadeDialog.reset"));
    runUntil([] { return true; });
    // One sum stands for four checks; it works because none of these lengths is negative here.
    EXPECT_EQ(layer->trimStartMs + layer->trimEndMs + layer->fadeInMs + layer->fadeOutMs, 0);
    // The file is written later than the layer changes, so the pending writes must finish before
    // the store is read, or it could still hold the state from before the reset.
    await(scope.performanceController->settleWrites());
    EXPECT_FALSE(readStore(QStringLiteral("performances.json")).contains("\"fadeInMs\": 5000"));
    click(QStringLiteral("trimFadeDialog.done"));
}

TEST_F(AdjustmentsTest, TimingStoresEveryStepAndShowsAnOutOfRangeOffsetExactly)
{
    TrackPtr layer = open(4000);
    // The slider ends at 250, so its handle stops there while the headline reads the real 400 from
    // the layer. Merely opening the dialog must not pull the offset into the range.
    layer->offsetMs = 400;
    menu(QStringLiteral("timing"));
    EXPECT_EQ(text(QStringLiteral("timingDialog.headline")), QStringLiteral("400 ms later"));
    EXPECT_DOUBLE_EQ(find<Slider>(QStringLiteral("timingDialog.slider"))->value(), 250);
    // Steps start from the handle's 250, not from the stored 400: two steps of 5 ms give 240.
    key(QStringLiteral("timingDialog.slider"), Qt::Key_Left, 2);
    EXPECT_EQ(layer->offsetMs, 240);
    EXPECT_EQ(text(QStringLiteral("timingDialog.headline")), QStringLiteral("240 ms later"));
    key(QStringLiteral("timingDialog.slider"), Qt::Key_Home);
    EXPECT_EQ(layer->offsetMs, -250);
    EXPECT_EQ(text(QStringLiteral("timingDialog.headline")), QStringLiteral("250 ms earlier"));
    click(QStringLiteral("timingDialog.reset"));
    runUntil([] { return true; });
    EXPECT_EQ(layer->offsetMs, 0);
    EXPECT_EQ(text(QStringLiteral("timingDialog.headline")), QStringLiteral("On the grid"));
    click(QStringLiteral("timingDialog.done"));
}

} // namespace

namespace {

TEST_F(AdjustmentsTest, ACardSliderDragIsStoredAndHeardOnlyWhenReleased)
{
    TrackPtr layer = open(4000);
    click(QStringLiteral("studio.play"));
    // The mix is prepared before it sounds; its entries are compared below, so the drag must not
    // start earlier.
    runUntil([this] { return !mixer()->preparing(); });
    ASSERT_TRUE(mixer()->playing());
    // Drops whatever was counted up to here, so the later checks count the drag alone.
    stored = 0;
    auto* slider = find<Slider>(QStringLiteral("layerCard.0.volume"));
    ASSERT_NE(slider, nullptr);
    const int y = slider->height() / 2;
    const QPoint from(int(slider->positionOf(1.0)), y);
    const QPoint to(int(slider->positionOf(0.5)), y);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A move names no button of its own but reports the left one as held, which is how a widget
    // recognises a drag.
    QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
    runUntil([] { return true; });
    EXPECT_NEAR(layer->volume, 0.5, 0.02) << "the layer follows the drag";
    EXPECT_EQ(stored, 0);
    EXPECT_DOUBLE_EQ(mixer()->entries()[0].volume, 1.0) << "the mix keeps the old level during the drag";
    // The same pointer proves the widget survived. A rebuild during the drag would replace the
    // slider that still has to receive the release.
    EXPECT_EQ(find<Slider>(QStringLiteral("layerCard.0.volume")), slider) << "the card is not rebuilt under the drag";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    runUntil([] { return true; });
    EXPECT_EQ(stored, 1);
    EXPECT_NEAR(mixer()->entries()[0].volume, 0.5, 0.02);
    // The expected text is built from the stored volume, because a whole pixel may land a little
    // beside 0.5 and read 49% or 51%.
    EXPECT_EQ(text(QStringLiteral("layerCard.0.volumeText")), QStringLiteral("%1%").arg(std::lround(layer->volume * 100)));
}

} // namespace
