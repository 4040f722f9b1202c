/*
 * Tests the timeline from its arithmetic up to the live widget. Plain functions are checked first:
 * the mapping between milliseconds and pixels, tick spacing, snapping to bars and the waveform
 * outline. The widget tests then open a studio and wait for the layer shapes to load, turning
 * times into x positions with the timeline's own geometry so that taps do not depend on the window
 * size. They cover loop arming, the lock during a recording, accessibility, repaint counts and
 * following the playhead.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/timeline_geometry.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "kit/furniture/icon_button.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>

namespace {

TEST(TimelineMeasures, SeventyFiveSecondsFitTheViewport)
{
    struct Case {
        qint64 totalMs;
        double contentPerViewport;
    };
    const Case cases[] = {{30'000, 1.0}, {75'000, 1.0}, {150'000, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalMs);
        const TimelineGeometry g = TimelineGeometry::of(1280, c.totalMs);
        // 96 px of gutter on one side and 6 px of margin are taken off the width.
        EXPECT_DOUBLE_EQ(g.viewport, 1280 - 96 - 6);
        // Up to 75 s the content just fills the viewport; beyond that it grows in proportion, so
        // 150 s needs two.
        EXPECT_NEAR(g.content / g.viewport, c.contentPerViewport, 1e-9);
        EXPECT_EQ(g.scrolls(), c.contentPerViewport > 1);
        EXPECT_EQ(g.msAt(g.xOf(c.totalMs / 3)), c.totalMs / 3);
        // Positions outside the content are held to the start and the end, so a tap there still
        // gives a valid time.
        EXPECT_EQ(g.msAt(-50), 0);
        EXPECT_EQ(g.msAt(g.content + 50), c.totalMs);
    }
    // 100 - 96 - 6 would be negative; the floor keeps the later divisions meaningful.
    EXPECT_DOUBLE_EQ(TimelineGeometry::of(100, 10'000).viewport, 80) << "at least 80 px";
    // A factor of 2.0 widens the gutter by only 1.3.
    EXPECT_DOUBLE_EQ(TimelineGeometry::of(1280, 10'000, 2.0).gutter, 96 * 1.3);
}

TEST(TimelineMeasures, TicksStayAtLeast64PixelsApart)
{
    // The argument is pixels per second and the result seconds per tick: at 40, one second is too
    // narrow, and two give 80 px.
    EXPECT_EQ(timelineTickInterval(100), 1);
    EXPECT_EQ(timelineTickInterval(40), 2);
    EXPECT_EQ(timelineTickInterval(15), 5);
    EXPECT_EQ(timelineTickInterval(7), 10);
    // Even 600 s covers only 60 px here, and 600 is still the answer.
    EXPECT_EQ(timelineTickInterval(0.1), 600);
    EXPECT_EQ(timelineTime(0), QStringLiteral("0:00"));
    // Part seconds are cut off, not rounded, and an hour is written as 60 minutes.
    EXPECT_EQ(timelineTime(61'999), QStringLiteral("1:01"));
    EXPECT_EQ(timelineTime(3'600'000), QStringLiteral("60:00"));
}

TEST(TimelineMeasures, LoopEndsSnapToFourBeatBars)
{
    // At 120 BPM a bar of four beats lasts 2000 ms. 2900 is 1.45 bars and goes down to 2000; 3100
    // is 1.55 bars and goes up to 4000.
    EXPECT_EQ(snapToBar(2900, 120, 60'000), 2000);
    EXPECT_EQ(snapToBar(3100, 120, 60'000), 4000);
    EXPECT_DOUBLE_EQ(timelineBarMs(300), 800);
    // 1300 / 800 = 1.625 bars, rounded to 2.
    EXPECT_EQ(snapToBar(1300, 300, 60'000), 1600);
    // The nearest bar would be 60'000, beyond the demo, so the end of the demo is used instead.
    EXPECT_EQ(snapToBar(59'500, 120, 59'000), 59'000) << "past the end";
}

TEST(TimelineMeasures, TheWaveformKeepsTheKeptPartAndAVisibleFloor)
{
    std::vector<double> peaks(100);
    for (std::size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = double(i) / 100;
    // Cutting the first 5 of 10 seconds drops 50 of the 100 peaks, so the one at index 50, worth
    // 0.5, comes first.
    const std::vector<double> half = keptPeaks(peaks, 10'000, 5'000, 0);
    ASSERT_EQ(half.size(), 50u);
    EXPECT_DOUBLE_EQ(half.front(), 0.5);
    EXPECT_EQ(keptPeaks(peaks, 10'000, 0, 0).size(), 100u);

    const QPainterPath silent = laneWavePath(std::vector<double>(10, 0.0), 50, 20);
    EXPECT_NEAR(silent.boundingRect().height(), 0.7, 1e-9) << "0.35 px either side";
    const QPainterPath wide = laneWavePath(std::vector<double>(4000, 1.0), 9424, 20);
    // Each column gives a point on the upper and one on the lower edge: 12 000 elements, and three
    // more for the outline as a whole.
    EXPECT_EQ(wide.elementCount(), 2 * 6000 + 3) << "at most 6000 columns";
    // A full peak fills 18 of the lane's 20 px.
    EXPECT_NEAR(wide.boundingRect().height(), 18, 1e-9);
    // No peaks, or a lane one pixel wide, gives an empty path instead of a degenerate one.
    EXPECT_TRUE(laneWavePath({}, 50, 20).isEmpty());
    EXPECT_TRUE(laneWavePath(peaks, 1, 20).isEmpty());
}

class TimelineTest : public StudioHostTest
{
protected:
    TrackTimeline* timeline() const { return studio()->timeline(); }
    void openAt(int bpm, QList<qint64> layers)
    {
        loadAll();
        ProjectPtr demo = addWavDemo(QStringLiteral("Timeline"), layers);
        demo->bpm = bpm;
        openStudio(demo);
        // Waits for one shape per layer, so the lanes are complete before a test taps or counts
        // repaints. This relies on each layer having its file.
        runUntil([this] { return timeline() && timeline()->shapes().size() == studio()->state().project()->tracks.size(); });
    }
    double xAtMs(qint64 ms) const { return timeline()->geometry().xOf(ms); }
    // Moves the clock with the engine mixing in step, as a device would.
    void playFor(qint64 ms)
    {
        std::vector<float> out;
        for (; ms > 0; ms -= 10) {
            // 441 frames are 10 ms at 44.1 kHz, with two floats for each stereo frame.
            out.assign(441 * 2, 0.0f);
            engine->mix(out.data(), 441);
            clock.advance(10);
            settle();
        }
    }
};

TEST_F(TimelineTest, ArmingTakesTwoDifferentBarsAndSetsTheMixersLoop)
{
    // 120 BPM makes the bars 2000 ms long, which the taps below rely on.
    openAt(120, {20'000});
    EXPECT_EQ(text(QStringLiteral("timeline.hint")),
        QStringLiteral("Tap to set the start point · drag sideways to scroll · ⟳ sets loop markers"));
    click(QStringLiteral("timeline.loop"));
    EXPECT_EQ(text(QStringLiteral("timeline.hint")), QStringLiteral("Loop: tap the FIRST bar of the section"));
    timeline()->tapAt(xAtMs(2900));
    EXPECT_EQ(timeline()->loopFirstMs(), 2000);
    EXPECT_EQ(text(QStringLiteral("timeline.hint")), QStringLiteral("Loop: now tap the LAST bar — markers snap to bars"));
    EXPECT_TRUE(find(QStringLiteral("timeline.markerA"))->isVisible());
    // 2100 snaps to 2000, the bar already chosen. A loop of no length is refused, and arming goes
    // on waiting for another bar.
    timeline()->tapAt(xAtMs(2100));
    EXPECT_TRUE(timeline()->loopArming()) << "the same bar again";
    EXPECT_FALSE(mixer()->loopStart().has_value());
    timeline()->tapAt(xAtMs(6200));
    EXPECT_FALSE(timeline()->loopArming());
    ASSERT_TRUE(mixer()->loopStart() && mixer()->loopEnd());
    EXPECT_EQ(*mixer()->loopStart(), std::chrono::milliseconds(2000));
    EXPECT_EQ(*mixer()->loopEnd(), std::chrono::milliseconds(6000));
    EXPECT_TRUE(find(QStringLiteral("timeline.markerB"))->isVisible());
    EXPECT_EQ(find(QStringLiteral("timeline.loop"))->accessibleName(), QStringLiteral("Loop is set — ✕ clears it"));
    EXPECT_EQ(state().m_playheadMs, 0) << "arming taps do not move the cursor";

    // The x value is a distance, not a position: the end marker at 6000 moves on by 4000 to
    // 10'000.
    timeline()->dragMarker(false, xAtMs(4000));
    EXPECT_EQ(*mixer()->loopEnd(), std::chrono::milliseconds(10'000));
    click(QStringLiteral("timeline.reset"));
    EXPECT_FALSE(mixer()->loopStart().has_value());
    EXPECT_FALSE(find(QStringLiteral("timeline.markerA"))->isVisible());
}

TEST_F(TimelineTest, ATapMovesTheCursorUnlessAPassLocksTheTimeline)
{
    openAt(90, {30'000});
    timeline()->tapAt(xAtMs(12'000));
    runUntil([] { return true; });
    EXPECT_EQ(state().m_playheadMs, 12'000);
    EXPECT_EQ(text(QStringLiteral("timeline.time")), QStringLiteral("0:12 / 0:30"));

    ASSERT_TRUE(mixer()->setLoop(std::chrono::milliseconds(2000), std::chrono::milliseconds(8000)));
    // The flag alone stands in for a running take; the rebuild passes the lock on to the timeline.
    state().m_recording = true;
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_FALSE(find(QStringLiteral("timeline.loop"))->isEnabled());
    // The tap, the step and the arming are each ignored while locked, so the cursor stays at
    // 12'000.
    timeline()->tapAt(xAtMs(20'000));
    timeline()->stepPlayhead(1);
    timeline()->toggleArming();
    runUntil([] { return true; });
    EXPECT_EQ(state().m_playheadMs, 12'000);
    EXPECT_FALSE(timeline()->loopArming());
    click(QStringLiteral("timeline.reset"));
    EXPECT_FALSE(mixer()->loopStart().has_value()) << "reset still works";
    state().m_recording = false;
    state().rebuild();
    runUntil([] { return true; });
    timeline()->stepPlayhead(-1);
    runUntil([] { return true; });
    // One step is a second: 12'000 - 1000.
    EXPECT_EQ(state().m_playheadMs, 11'000);
}

// What a screen reader finds on the lanes: one "Playhead" slider a second per step, its actions
// gone while a pass locks the studio.
TEST_F(TimelineTest, TheLanesAreOnePlayheadSliderForAssistiveTechnology)
{
    openAt(90, {30'000});
    timeline()->tapAt(xAtMs(12'000));
    runUntil([] { return true; });
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(find(QStringLiteral("timeline.lanes")));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Playhead"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("0:12"));
    QAccessibleValueInterface* value = node->valueInterface();
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(value, nullptr);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(value->maximumValue().toLongLong(), 30'000);
    const QString up = QAccessibleActionInterface::increaseAction();
    const QString down = QAccessibleActionInterface::decreaseAction();
    EXPECT_EQ(actions->actionNames(), (QStringList{up, down}));
    // The description names the time the action would lead to, not the size of the step.
    EXPECT_EQ(actions->localizedActionDescription(up), QStringLiteral("0:13"));
    EXPECT_EQ(actions->localizedActionDescription(down), QStringLiteral("0:11"));

    actions->doAction(up);
    runUntil([] { return true; });
    EXPECT_EQ(state().m_playheadMs, 13'000);
    value->setCurrentValue(qint64(29'600));
    runUntil([] { return true; });
    EXPECT_EQ(value->currentValue().toLongLong(), 29'600);
    EXPECT_EQ(actions->localizedActionDescription(up), QStringLiteral("0:30")) << "clamped to the demo's length";
    // Steps count from the exact position, so 29'600 becomes 28'600 and is not rounded to a whole
    // second.
    actions->doAction(down);
    runUntil([] { return true; });
    EXPECT_EQ(state().m_playheadMs, 28'600);

    state().m_recording = true;
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_TRUE(actions->actionNames().isEmpty());
    // A client may still hold the interface and call it although the action names are gone, so
    // both ways in have to refuse by themselves.
    actions->doAction(up);
    value->setCurrentValue(qint64(1'000));
    runUntil([] { return true; });
    EXPECT_EQ(state().m_playheadMs, 28'600);
    state().m_recording = false;
    state().rebuild();
    runUntil([] { return true; });
}

TEST_F(TimelineTest, MixerTicksMoveThePlayheadWithoutRedrawingTheLanes)
{
    openAt(90, {30'000, 20'000});
    // Forces a first paint, so the count starts with the lanes already drawn.
    timeline()->grab();
    const int before = timeline()->laneRepaints();
    for (int ms = 0; ms < 3000; ms += 33) {
        mixer()->externalTick(std::chrono::milliseconds(ms));
        // Painting after each tick gives a needless lane redraw the chance to show up in the
        // count.
        timeline()->grab();
    }
    EXPECT_EQ(timeline()->laneRepaints(), before);
    // The last tick is at 2970 ms, which reads as 0:02.
    EXPECT_EQ(text(QStringLiteral("timeline.time")), QStringLiteral("0:02 / 0:30"));
    // A change the lanes show redraws them once.
    state().project()->tracks[1]->muted = true;
    state().rebuild();
    runUntil([] { return true; });
    timeline()->grab();
    EXPECT_EQ(timeline()->laneRepaints(), before + 1);
}

TEST_F(TimelineTest, ShapesLoadOnceAndMissingFilesAreNotLookedForAgain)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Shapes"), {6000, 4000});
    // Deleted before opening, so the first look for this layer's shape fails.
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[1]->fileName);
    openStudio(demo);
    runUntil([this] { return timeline() && timeline()->shapes().size() == 1; });
    EXPECT_TRUE(timeline()->shapes().contains(TrackTimeline::shapeKey(*demo->tracks[0])));
    // The file turns up later: the key was found missing and stays so.
    addWavDemo(QStringLiteral("Other"), {1000});
    // Puts valid audio under the missing name; only the remembered miss can now keep the shape
    // from loading.
    QFile::copy(recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName,
        recordingsDir() + QLatin1Char('/') + demo->tracks[1]->fileName);
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_EQ(timeline()->shapes().size(), 1);
    // A new file name is a new key.
    demo->tracks[1]->fileName = demo->tracks[0]->fileName;
    state().rebuild();
    // Both layers now name the same file and still have a shape each, so the key depends on more
    // than the file name.
    ASSERT_TRUE(runUntil([this] { return timeline()->shapes().size() == 2; }));
}

TEST_F(TimelineTest, AUserScrollHoldsTheFollowForTwoSeconds)
{
    // 300 s is four viewports at 75 s each, which gives the bar something to scroll.
    openAt(90, {300'000});
    QScrollBar* bar = find<QScrollArea>(QStringLiteral("timeline.scroll"))->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    click(QStringLiteral("studio.play"));
    runUntil([this] { return !mixer()->preparing(); });
    ASSERT_TRUE(mixer()->playing());
    // 200 s lies well past the first viewport, so following has to move the bar.
    mixer()->seekTo(std::chrono::seconds(200));
    playFor(200);
    const int followed = bar->value();
    EXPECT_GT(followed, 0) << "the playhead is followed";
    bar->setValue(0); // the user scrolls back
    // 1500 ms is still inside the hold; the further 700 bring the total to 2200 and end it.
    playFor(1500);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(timeline()->userScrolling());
    playFor(700);
    EXPECT_GT(bar->value(), 0) << "following resumes";
}

} // namespace
