// The tuner's moving displays: the cents smoother, the cents lane and the strobe band, drawn into
// images and probed for their colours (suites TunerWidget…, label ui).
#include "features/tuner/pitch/cents_smoother.h"
#include "features/tuner/screens/cents_lane.h"
#include "features/tuner/screens/strobe_band.h"

#include "setlist/stage_fakes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

const QColor kAccent(220, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kMuted(90, 90, 90);
const QColor kOutline(40, 40, 200);
constexpr QSize kLaneSize(400, 84);
constexpr double kY0 = 84 - 26;

QImage drawLane(double value, bool active)
{
    QImage image(kLaneSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    CentsLanePainter::paint(painter, kLaneSize, {value, active, kAccent, kGreen, kMuted});
    return image;
}

QColor laneAt(const QImage& image, double cents, double dx, double dy)
{
    return image.pixelColor(int(std::lround(CentsLanePainter::x(kLaneSize, cents) + dx)), int(std::lround(kY0 + dy)));
}

StrobeBand::Inputs strobeInputs(bool active, bool inTune, double phase, double driftRate)
{
    return {active, inTune, phase, driftRate, kAccent, kGreen, kOutline};
}

} // namespace

TEST(TunerWidgetCentsSmoother, SmoothsOneNoteAndRestartsOnAnotherOrNone)
{
    CentsSmoother smoother;
    EXPECT_DOUBLE_EQ(*smoother.add(true, 69, 10), 10.0);
    EXPECT_DOUBLE_EQ(*smoother.add(true, 69, 20), 12.2);
    EXPECT_NEAR(*smoother.add(true, 69, 20), 13.916, 1e-12);
    EXPECT_DOUBLE_EQ(*smoother.add(true, 70, -30), -30.0);
    EXPECT_EQ(smoother.add(false, 70, -10), std::nullopt);
    EXPECT_DOUBLE_EQ(*smoother.add(true, 70, -10), -10.0);
}

TEST(TunerWidgetCentsLane, TheNeedleStopsAtTheEndsAndRestsMutedWithoutANote)
{
    EXPECT_DOUBLE_EQ(CentsLanePainter::x(kLaneSize, 50), 400 - 14);
    EXPECT_DOUBLE_EQ(CentsLanePainter::x(kLaneSize, -50), 14);
    EXPECT_DOUBLE_EQ(CentsLanePainter::x(kLaneSize, 0), 200);

    // +60 cents: the needle stands on the +50 tick, in the accent.
    const QImage sharp = drawLane(60, true);
    const QColor onTick = laneAt(sharp, 50, 0, -30);
    EXPECT_GT(onTick.red(), 150);
    EXPECT_LT(onTick.green(), 80);

    // Without a note: at 0, grey, and no glow beside the needle's top.
    const QImage idle = drawLane(37, false);
    const QColor needle = laneAt(idle, 0, 0, -30);
    EXPECT_EQ(needle.red(), needle.blue());
    EXPECT_LT(needle.red(), 255);
    EXPECT_EQ(laneAt(idle, 0, 6, -37), QColor(Qt::white));
    EXPECT_EQ(laneAt(idle, 37, 0, -30), QColor(Qt::white));
    // With a note at the same place, the glow tints that spot.
    EXPECT_NE(laneAt(drawLane(0, true), 0, 6, -37), QColor(Qt::white));
}

TEST(TunerWidgetCentsLane, TheZoneIsBrightWithinFiveCents)
{
    // Red over white under the green zone: 255 × (1 − 0.32) lit, 255 × (1 − 0.14) dim. Probed
    // between the ticks on the far side of the needle, out of its glow.
    const auto zoneRed = [](double value) {
        return laneAt(drawLane(value, true), value > 0 ? -2.5 : 2.5, 0, -8).red();
    };
    struct Case {
        double cents;
        int red;
    };
    for (const auto& [cents, red] : {Case{5.0, 173}, Case{-5.0, 173}, Case{5.01, 219}, Case{-5.01, 219}, Case{0.5, 173}})
        EXPECT_NEAR(zoneRed(cents), red, 3) << cents;
    EXPECT_NEAR(laneAt(drawLane(0, false), -2.5, 0, -8).red(), 219, 3);
}

TEST(TunerWidgetPainters, RepaintOnlyOnTheirListedInputs)
{
    const CentsLanePainter::Inputs lane{3.0, true, kAccent, kGreen, kMuted};
    const auto laneWith = [&](auto change) {
        CentsLanePainter::Inputs changed = lane;
        change(changed);
        return CentsLanePainter::shouldRepaint(lane, changed);
    };
    EXPECT_FALSE(laneWith([](auto&) {}));
    EXPECT_TRUE(laneWith([](auto& i) { i.value = 3.5; }));
    EXPECT_TRUE(laneWith([](auto& i) { i.active = false; }));
    EXPECT_TRUE(laneWith([](auto& i) { i.accent = Qt::blue; }));
    EXPECT_TRUE(laneWith([](auto& i) { i.muted = Qt::blue; }));
    EXPECT_FALSE(laneWith([](auto& i) { i.inTune = Qt::blue; }));

    const StrobeBandPainter::Inputs band{1.0, true, false, kAccent, kGreen, kOutline};
    const auto bandWith = [&](auto change) {
        StrobeBandPainter::Inputs changed = band;
        change(changed);
        return StrobeBandPainter::shouldRepaint(band, changed);
    };
    EXPECT_FALSE(bandWith([](auto&) {}));
    EXPECT_TRUE(bandWith([](auto& i) { i.phase = 1.1; }));
    EXPECT_TRUE(bandWith([](auto& i) { i.active = false; }));
    EXPECT_TRUE(bandWith([](auto& i) { i.inTune = true; }));
    EXPECT_TRUE(bandWith([](auto& i) { i.accent = Qt::blue; }));
    EXPECT_FALSE(bandWith([](auto& i) { i.inTuneColour = Qt::blue; }));
    EXPECT_FALSE(bandWith([](auto& i) { i.outline = Qt::blue; }));

    // In tune or without a note the bars do not take the accent, so a calming accent repaints nothing.
    for (const bool inTune : {true, false}) {
        StrobeBandPainter::Inputs still{0.0, inTune, inTune, kAccent, kGreen, kOutline};
        StrobeBandPainter::Inputs recoloured = still;
        recoloured.accent = Qt::blue;
        EXPECT_FALSE(StrobeBandPainter::shouldRepaint(still, recoloured)) << inTune;
    }
}

TEST(TunerWidgetStrobe, RowsMoveOneTwoAndFourPeriodsPerTurnAndNegativePhasesWrap)
{
    struct Case {
        double period;
        int speed;
    };
    for (const auto& [period, speed] : {Case{52, 1}, Case{32, 2}, Case{18, 4}}) {
        EXPECT_NEAR(StrobeBandPainter::rowOffset(std::numbers::pi / 4, period, speed), std::fmod(period * speed / 8.0, period),
                    1e-9);
        const double wrapped = StrobeBandPainter::rowOffset(-1.0 + 2 * std::numbers::pi, period, speed);
        EXPECT_NEAR(StrobeBandPainter::rowOffset(-1.0, period, speed), wrapped, 1e-9) << period;
        EXPECT_GE(StrobeBandPainter::rowOffset(-1.0, period, speed), 0.0);
    }
}

TEST(TunerWidgetStrobe, InTuneFreezesGreenAndASharpReadingDriftsFromTheEnginePhase)
{
    auto ticker = std::make_unique<stagetest::FakeTicker>();
    stagetest::FakeTicker* frames = ticker.get();
    StrobeBand band(std::move(ticker));
    band.resize(400, StrobeBand::kHeight);
    EXPECT_FALSE(frames->running);

    const double drift = 2 * std::numbers::pi * 3.0; // 3 Hz sharp
    band.setInputs(strobeInputs(true, false, 0.4, drift));
    EXPECT_TRUE(frames->running);
    frames->frame(16'000); // the first frame only marks the time
    EXPECT_DOUBLE_EQ(band.drawnPhase(), 0.4);
    frames->frame(32'000);
    EXPECT_NEAR(band.drawnPhase(), 0.4 + drift * 0.016, 1e-12);

    band.setInputs(strobeInputs(true, true, 2.0, 0.0));
    EXPECT_FALSE(frames->running);
    EXPECT_EQ(band.drawnPhase(), 0.0);
    const QImage still = band.grab().toImage();
    const QColor bar = still.pixelColor(10, 8); // a bar of the top row at phase 0
    EXPECT_GT(bar.green(), 100);
    EXPECT_LT(bar.red(), 80);

    // The next sharp reading starts the ticker again from the engine's phase.
    band.setInputs(strobeInputs(true, false, 5.0, drift));
    EXPECT_TRUE(frames->running);
    EXPECT_EQ(frames->starts, 2);
    EXPECT_DOUBLE_EQ(band.drawnPhase(), 5.0);
    frames->frame(100'000);
    EXPECT_DOUBLE_EQ(band.drawnPhase(), 5.0);
    frames->frame(150'000);
    EXPECT_NEAR(band.drawnPhase(), 5.0 + drift * 0.05, 1e-12);

    // The same engine phase again leaves the local drift alone; no note stops it.
    const double drifted = band.drawnPhase();
    band.setInputs(strobeInputs(true, false, 5.0, drift));
    EXPECT_DOUBLE_EQ(band.drawnPhase(), drifted);
    band.setInputs(strobeInputs(false, false, 0.0, 0.0));
    EXPECT_FALSE(frames->running);
}
