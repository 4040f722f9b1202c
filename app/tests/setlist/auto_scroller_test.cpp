/*
 * Drives the stage's automatic scrolling with a fake ticker and a fake scroll position, so time
 * passes when a test calls frame() and movement shows in plain fields. Frame times are
 * microseconds since the ticker's start, and a step is the speed times the time since the previous
 * frame. The fixture also spies on the changed signal to count notifications. The last two tests
 * cover the free functions that derive a speed, word a length and decide when progress is drawn
 * again.
 */
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/scroll_speed.h"

#include "stage_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace stagetest;

class AutoScrollerTest : public ::testing::Test
{
protected:
    explicit AutoScrollerTest(double speed = 30) { make(speed); }

    // The scroller takes ownership of both fakes, so their raw pointers are taken before the moves
    // empty p and t. They stay valid as long as this scroller does; a second call replaces
    // everything, and the new spy counts from zero.
    void make(double speed)
    {
        auto p = std::make_unique<FakeScrollPosition>();
        auto t = std::make_unique<FakeTicker>();
        position = p.get();
        ticker = t.get();
        scroller = std::make_unique<AutoScroller>(std::move(p), std::move(t), speed);
        notified = std::make_unique<QSignalSpy>(scroller.get(), &AutoScroller::changed);
    }

    FakeScrollPosition* position = nullptr;
    FakeTicker* ticker = nullptr;
    std::unique_ptr<AutoScroller> scroller;
    std::unique_ptr<QSignalSpy> notified;
};

TEST_F(AutoScrollerTest, SpeedStaysInRangeAndHandChangesPin)
{
    // The starting speed is clamped to 140 but does not count as a change by hand, so nothing is
    // pinned.
    make(200);
    EXPECT_EQ(scroller->speed(), 140);
    EXPECT_FALSE(scroller->pinned());
    // 140 - 1000 is clamped to the lower limit of 8.
    scroller->adjustSpeed(-1000);
    EXPECT_EQ(scroller->speed(), 8);
    EXPECT_TRUE(scroller->pinned());
    scroller->setDerivedSpeed(50);
    EXPECT_EQ(scroller->speed(), 50);
    EXPECT_TRUE(scroller->pinned()) << "a derived speed leaves the pin alone";
    scroller->unpin();
    EXPECT_FALSE(scroller->pinned());
    scroller->setDerivedSpeed(3);
    EXPECT_EQ(scroller->speed(), 8);
    scroller->setDerivedSpeed(std::nan(""));
    EXPECT_EQ(scroller->speed(), 8);
    EXPECT_EQ(notified->size(), 4) << "adjust, derive, unpin, derive (a NaN is ignored)";
    // At construction there is no earlier speed to keep, so a NaN gives the default instead of
    // being ignored.
    make(std::nan(""));
    EXPECT_EQ(scroller->speed(), kDefaultScrollSpeed);
}

TEST_F(AutoScrollerTest, EachFrameMovesByTheTimeSinceThePreviousOneAtTheSpeedInEffect)
{
    scroller->play();
    EXPECT_TRUE(scroller->isPlaying());
    // The first frame counts from the start: 16000 µs is 0.016 s, which at speed 30 moves 0.48.
    ticker->frame(16000);
    EXPECT_DOUBLE_EQ(position->at, 30 * 0.016);
    ticker->frame(1016000); // a late frame: a whole second later
    EXPECT_DOUBLE_EQ(position->at, 30 * 1.016);
    scroller->adjustSpeed(10); // acts on the next frame, without a restart
    ticker->frame(2016000);
    EXPECT_DOUBLE_EQ(position->at, 30 * 1.016 + 40);
    EXPECT_EQ(ticker->starts, 1);

    // A pause and a new start count from zero again: the first frame moves one frame's worth.
    scroller->pause();
    ticker->frame(9000000);
    EXPECT_DOUBLE_EQ(position->at, 30 * 1.016 + 40) << "no frames while paused";
    scroller->play();
    const double before = position->at;
    // The frame time is small again after the restart. Measured against the old 2016000 it would
    // be a negative step; counted from zero it is 40 * 0.016 = 0.64.
    ticker->frame(16000);
    EXPECT_DOUBLE_EQ(position->at, before + 40 * 0.016);
}

TEST_F(AutoScrollerTest, ReachingTheEndPausesAndTicksWithoutAViewOnlyKeepTheTime)
{
    position->extent = 100;
    position->at = 95;
    scroller->play();
    // Half a second at 30 would lead to 95 + 15 = 110, past the extent of 100. The two
    // notifications are the start and the pause at the end.
    ticker->frame(500000);
    EXPECT_EQ(position->at, 100) << "clamped to the end";
    EXPECT_FALSE(scroller->isPlaying());
    EXPECT_EQ(notified->size(), 2);

    position->at = 0;
    position->laidOut = false;
    scroller->play();
    // Without a laid-out view the position stays put, and the one jump counted is the earlier one
    // to the end. The frame time is still remembered, so the next frame moves 0.1 s worth, 3, and
    // not the 18 of the full 0.6 s.
    ticker->frame(500000);
    EXPECT_EQ(position->at, 0);
    EXPECT_EQ(position->jumps, 1);
    position->laidOut = true;
    ticker->frame(600000);
    EXPECT_DOUBLE_EQ(position->at, 30 * 0.1) << "only the time since the last frame counts";
}

TEST_F(AutoScrollerTest, ASheetShorterThanTheViewStopsOnTheFirstFrame)
{
    position->extent = 0;
    scroller->play();
    ticker->frame(16000);
    EXPECT_FALSE(scroller->isPlaying());
    EXPECT_EQ(notified->size(), 2) << "started, then stopped";
    EXPECT_EQ(position->at, 0);
}

TEST_F(AutoScrollerTest, PlayPauseAndToggleNotifyOnlyOnAChange)
{
    scroller->pause();
    EXPECT_EQ(notified->size(), 0);
    // The toggle starts the scroll, so the play() after it changes nothing and adds no
    // notification.
    scroller->toggle();
    scroller->play();
    EXPECT_TRUE(scroller->isPlaying());
    EXPECT_EQ(notified->size(), 1);
    scroller->toggle();
    EXPECT_FALSE(scroller->isPlaying());
    EXPECT_EQ(notified->size(), 2);
}

TEST_F(AutoScrollerTest, NudgeAnimatesWhilePausedAndJumpsWhilePlaying)
{
    position->at = 400;
    // The target is the current position plus the step, kept between 0 and the extent: 400 + 250 =
    // 650, then -600 becomes 0 and 5400 becomes 1000. The fake records an animation without
    // moving, so each step starts from 400.
    scroller->nudge(250);
    EXPECT_EQ(position->animations, (QList<FakeScrollPosition::Animation>{{650, 300}}));
    EXPECT_EQ(position->at, 400) << "the animation moves it";
    scroller->nudge(-1000);
    EXPECT_EQ(position->animations.last(), (FakeScrollPosition::Animation{0, 300}));
    scroller->nudge(5000);
    EXPECT_EQ(position->animations.last(), (FakeScrollPosition::Animation{1000, 300}));

    scroller->play();
    // While playing, the nudge sets the position at once and adds no animation. The frame after it
    // brings 0.1 s * 30 = 3 on top of 650.
    scroller->nudge(250);
    EXPECT_EQ(position->at, 650);
    EXPECT_EQ(position->animations.size(), 3);
    ticker->frame(100000);
    EXPECT_DOUBLE_EQ(position->at, 653) << "scrolling goes on from the new place";

    position->laidOut = false;
    scroller->nudge(10);
    EXPECT_DOUBLE_EQ(position->at, 653);
}

TEST_F(AutoScrollerTest, ToTopPausesAndAnimatesBack)
{
    position->at = 700;
    scroller->play();
    scroller->toTop();
    EXPECT_FALSE(scroller->isPlaying());
    EXPECT_EQ(position->animations, (QList<FakeScrollPosition::Animation>{{0, 400}}));
    position->laidOut = false;
    scroller->toTop();
    EXPECT_EQ(position->animations.size(), 1);
}

TEST_F(AutoScrollerTest, ADragPausesARunningScrollAndResumesIt)
{
    scroller->play();
    // The drag has to remember that it interrupted a running scroll, since its end resumes just
    // that case.
    scroller->userDragStarted();
    EXPECT_FALSE(scroller->isPlaying());
    scroller->userDragEnded();
    EXPECT_TRUE(scroller->isPlaying());
    scroller->userDragEnded();
    EXPECT_TRUE(scroller->isPlaying()) << "a second end changes nothing";

    scroller->pause();
    scroller->userDragStarted();
    scroller->userDragEnded();
    EXPECT_FALSE(scroller->isPlaying()) << "a drag on a paused sheet leaves it paused";
}

TEST(ScrollSpeed, FromBpmLengthAndTheChipLabel)
{
    // A missing, zero or negative BPM gives 30. Otherwise the speed is a fifth of the BPM within 8
    // to 140: 45 gives 9, 30 gives 6 and is raised to 8, 800 gives 160 and is cut to 140.
    EXPECT_EQ(speedFromBpm(std::nullopt), 30);
    EXPECT_EQ(speedFromBpm(0), 30);
    EXPECT_EQ(speedFromBpm(-10), 30);
    EXPECT_EQ(speedFromBpm(45), 9);
    EXPECT_EQ(speedFromBpm(120), 24);
    EXPECT_EQ(speedFromBpm(30), 8);
    EXPECT_EQ(speedFromBpm(800), 140);

    // The distance divided by the length in seconds, within the same limits: 3000 / 200 = 15.
    // Without a usable length or distance there is no speed at all, rather than a clamped one.
    EXPECT_EQ(autoFitSpeed(200, 3000), 15);
    EXPECT_EQ(autoFitSpeed(200, 60000), 140);
    EXPECT_EQ(autoFitSpeed(200, 10), 8);
    EXPECT_EQ(autoFitSpeed(0, 3000), std::nullopt);
    EXPECT_EQ(autoFitSpeed(std::nullopt, 3000), std::nullopt);
    EXPECT_EQ(autoFitSpeed(200, 0), std::nullopt);
    EXPECT_EQ(autoFitSpeed(200, std::nan("")), std::nullopt);

    EXPECT_EQ(lengthChipLabel(225, false).toStdString(), "Auto · 3:45");
    EXPECT_EQ(lengthChipLabel(65, true).toStdString(), "1:05 · pinned");
    EXPECT_EQ(lengthChipLabel(std::nullopt, true).toStdString(), "Pinned");
    // A length of zero reads as no length.
    EXPECT_EQ(lengthChipLabel(0, false).toStdString(), "Set length…");
}

TEST(ScrollProgress, FractionAndWhenToRedraw)
{
    FakeScrollPosition p;
    p.extent = 200;
    p.at = 50;
    EXPECT_EQ(scrollFraction(p), 0.25);
    p.at = 300;
    EXPECT_EQ(scrollFraction(p), 1);
    p.at = -10;
    EXPECT_EQ(scrollFraction(p), 0);
    p.at = 50;
    // With nothing to scroll the fraction is 0, not a division by zero.
    p.extent = 0;
    EXPECT_EQ(scrollFraction(p), 0);
    p.extent = 200;
    p.laidOut = false;
    EXPECT_EQ(scrollFraction(p), 0);

    // A redraw needs a step of about 0.01, so 0.5 to 0.505 is skipped. Leaving or reaching exactly
    // 0 is drawn however small the step; the far end has no such exception.
    const struct {
        double drawn, next;
        bool redraw;
    } cases[] = {
        {0, 0.004, true},    // leaves the start
        {0.004, 0, true},    // reaches it
        {0.5, 0.505, false},
        {0.5, 0.51, true},
        {0.5, 0.49, true},
        {0.995, 1.0, false}, // not near the end either
        {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressNeedsRedraw(c.drawn, c.next), c.redraw) << c.drawn << " → " << c.next;
}

} // namespace
