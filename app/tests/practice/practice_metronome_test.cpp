/*
 * Runs a PracticeMetronome over a fake playback engine and judges what would be heard from the
 * loads and voices that the fake records. A start, stop or tempo change leaves engine work queued,
 * so a test makes its calls, lets the event loop run through runSteps and then looks. A successful
 * init has to come before a start has any effect, and dispose ends playback and notifications. The
 * fixture keeps its own pointer to the fake that the metronome plays on, which is how a test can
 * inspect it or make its loads fail.
 */
#include "core/async.h"
#include "features/metronome/click_track.h"
#include "features/metronome/metronome_engine.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "platform/playback/fake_playback_engine.h"

#include "support/await.h"
#include "support/console_capture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PracticeMetronomeTest : public ::testing::Test
{
protected:
    PracticeMetronomeTest() : metronome(std::make_unique<MetronomeEngine>(playback)) {}

    // Lets every queued engine step run.
    static void runSteps()
    {
        // One step may queue another, so several passes are made. They do not wait for anything:
        // work that has not yet been posted to this thread is not covered.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<FakePlaybackEngine::Load> loopLoads() const
    {
        std::vector<FakePlaybackEngine::Load> loops;
        for (const auto& load : playback->loads()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Loads under other names are left out.
            if (load.name.rfind("metro_loop_", 0) == 0)
                loops.push_back(load);
        }
        return loops;
    }

    int playingLoops() const
    {
        // Each match adds 1. A stopped voice is not counted even if the fake still lists it.
        int playing = 0;
        for (const auto& voice : playback->voices())
            playing += voice.looping && !voice.stopped;
        return playing;
    }

    static std::vector<std::uint8_t> loopFor(int bpm)
    {
        // Only the tempo varies here, so equal bytes tell which tempo a loop was rendered at. The
        // other arguments have to match what the metronome itself asks for, or every comparison
        // fails.
        const QByteArray wav = barLoopWav(4, bpm, ClickSound::woodblock, 1);
        return {wav.begin(), wav.end()};
    }

    // Has to stay declared before metronome: members are built in this order, and the constructor
    // hands this pointer to the engine.
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    PracticeMetronome metronome;
};

TEST_F(PracticeMetronomeTest, TempoIsClampedSilentlyByInitAndAudiblyBySetBpm)
{
    struct Case {
        bool viaInit;
        int asked;
        int expected;
    };
    // Both ways in share the limits 30 and 300: 26 becomes 30, 304 becomes 300, and 100 passes
    // unchanged.
    for (const Case c : {Case{true, 20, 30}, Case{true, 400, 300}, Case{true, 120, 120}, Case{false, 304, 300},
                         Case{false, 26, 30}, Case{false, 100, 100}}) {
        PracticeMetronome fresh(std::make_unique<MetronomeEngine>(std::make_shared<FakePlaybackEngine>()));
        QSignalSpy spy(&fresh, &PracticeMetronome::changed);
        if (c.viaInit) {
            fireAndForget(fresh.init(c.asked)); // not awaited, as the screens do
            EXPECT_EQ(fresh.bpm(), c.expected) << c.asked;
            // The engine may start before or after the call returns; either way the one change
            // announced is that the metronome is ready, never the tempo.
            ASSERT_TRUE(QTest::qWaitFor([&fresh] { return fresh.isReady(); }, 5000));
            EXPECT_EQ(spy.count(), 1) << "the tempo of init is not announced";
        } else {
            fresh.setBpm(c.asked); // the same value as before still notifies
            EXPECT_EQ(fresh.bpm(), c.expected) << c.asked;
            EXPECT_EQ(spy.count(), 1);
        }
        fresh.dispose();
    }
}

TEST_F(PracticeMetronomeTest, NothingStartsBeforeTheClickIsLoaded)
{
    QSignalSpy spy(&metronome, &PracticeMetronome::changed);
    metronome.toggle();
    metronome.start();
    // Without this the checks below would prove little, as a wrongly accepted start could still be
    // waiting in the queue.
    runSteps();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(loopLoads().empty());

    await(metronome.init(100));
    EXPECT_TRUE(metronome.isReady());
    EXPECT_EQ(spy.count(), 1);
    // The toggle and start made before init were dropped, not remembered. Had either been kept,
    // this toggle would stop the metronome instead of starting it.
    metronome.toggle();
    runSteps();
    EXPECT_TRUE(metronome.isRunning());
    ASSERT_EQ(loopLoads().size(), 1u);
    EXPECT_EQ(loopLoads()[0].bytes, loopFor(100));
    EXPECT_EQ(playingLoops(), 1);
}

TEST_F(PracticeMetronomeTest, QuickTempoChangesEndOnTheLastTempoWithOneLoopPlaying)
{
    await(metronome.init(100));
    metronome.start();
    metronome.setBpm(110);
    metronome.setBpm(120);
    // By the time the first queued step runs the tempo is already 132, so no loop for 100, 110 or
    // 120 may be rendered.
    metronome.setBpm(132);
    runSteps();
    // Each step renders the tempo of the moment it runs, not the one it was queued with.
    for (const auto& load : loopLoads())
        EXPECT_EQ(load.bytes, loopFor(132));
    // Also covers the loop above, which would pass if nothing had been loaded at all.
    EXPECT_EQ(playingLoops(), 1);
}

TEST_F(PracticeMetronomeTest, AStopRightAfterAStartOrATempoChangeNeverSoundsTheClick)
{
    await(metronome.init(100));
    metronome.start();
    metronome.stop();
    metronome.setBpm(90); // queued behind the stop: must not restart it
    runSteps();
    EXPECT_FALSE(metronome.isRunning());
    // Not even a load is allowed: the queued start has to notice the stop before it renders.
    EXPECT_TRUE(loopLoads().empty());
    EXPECT_EQ(playingLoops(), 0);

    metronome.start();
    runSteps();
    // Here the start has had its steps, so this toggle is a stop of a running metronome, unlike
    // the stop above that overtakes its start.
    metronome.toggle();
    runSteps();
    EXPECT_EQ(playingLoops(), 0);
}

TEST_F(PracticeMetronomeTest, DisposingWithAStartQueuedLeavesNothingPlaying)
{
    await(metronome.init(100));
    metronome.start();
    // Created after the start, so it counts only what is announced from dispose onwards. The later
    // setBpm must stay silent too.
    QSignalSpy spy(&metronome, &PracticeMetronome::changed);
    metronome.dispose();
    runSteps();
    EXPECT_TRUE(loopLoads().empty());
    EXPECT_EQ(playingLoops(), 0);
    metronome.setBpm(120);
    EXPECT_EQ(spy.count(), 0);

    // Disposed while playing: the loop stops at once.
    PracticeMetronome playing(std::make_unique<MetronomeEngine>(playback));
    await(playing.init(100));
    playing.start();
    runSteps();
    ASSERT_EQ(playingLoops(), 1);
    playing.dispose();
    // No steps are run between dispose and this check, so the voice has to be stopped within the
    // call itself.
    EXPECT_EQ(playingLoops(), 0);
}

TEST_F(PracticeMetronomeTest, AFailingClickLoadLeavesTheToggleDeadWithOneConsoleLine)
{
    playback->failLoads("no memory for woodblock", "woodblock");
    ConsoleCapture console;
    QSignalSpy spy(&metronome, &PracticeMetronome::changed);
    // The await returns normally although the load fails. The failure shows only in isReady and in
    // the console line.
    await(metronome.init(100));
    EXPECT_FALSE(metronome.isReady());
    EXPECT_EQ(spy.count(), 0);
    const QStringList lines = console.taken().filter(QStringLiteral("[practice-metronome]"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[practice-metronome] init failed: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("no memory for woodblock")));
    metronome.toggle();
    runSteps();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_TRUE(loopLoads().empty());
}

} // namespace
