/*
 * Plays short constant-level layers through the mixer and checks timing, position and teardown
 * against the manual clock. At normal speed a prepare gives stems, one engine voice for each
 * layer; at a slower rate, or for a recording, it gives one mixdown file on a media player, and
 * several tests move the mixer between the two. Steady levels make voices easy to tell apart in
 * the captured output. The checks on the playhead rest on the delay of the output: it trails the
 * position by 58.44 ms on stems and by 140 ms on the mixdown.
 */
#include "demo_mixer_fixture.h"

#include "platform/playback/fake_playback_engine.h"
#include "platform/playback/media_player.h"

using namespace mixertest;
using wavfiles::constant;
using std::chrono::milliseconds;
using Us = DemoMixer::Duration;

namespace {

// Whole milliseconds, cut and not rounded. A missing position becomes −1, which no real position
// equals.
qint64 ms(std::optional<Us> d) { return d ? d->count() / 1000 : -1; }
qint64 ms(Us d) { return d.count() / 1000; }

// First frame of the captured stereo output whose left sample is above level.
std::ptrdiff_t firstFrameAbove(const std::vector<float>& out, float level, std::size_t from = 0)
{
    // The output is interleaved, so frame f has its left sample at 2f. A result of −1 means that
    // the level was never passed.
    for (std::size_t f = from; 2 * f < out.size(); ++f)
        if (out[2 * f] > level)
            return static_cast<std::ptrdiff_t>(f);
    return -1;
}

} // namespace

TEST_F(DemoMixerTest, StemVoicesStartOnTheSameOutputFrameAtTheirOffsets)
{
    // Two layers of a steady level; b's stem has 700 ms of silence in front of it.
    const QString a = layer(QStringLiteral("a.wav"), constant(88'200, 6000));
    const QString b = layer(QStringLiteral("b.wav"), constant(44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a), entry(QStringLiteral("b"), b, 700)})));
    // Switched on before the start, so the onset of the first voice is in the recording.
    captureOutput = true;
    finish(mixer->start());
    EXPECT_TRUE(mixer->playing());
    advance(1000);
    const std::ptrdiff_t onsetA = firstFrameAbove(captured, 0.05f);
    ASSERT_GE(onsetA, 0);
    // Read 100 frames after the onset, when a alone is heard. With b added the level doubles, so a
    // threshold of 1.5 times this level is crossed when b enters.
    const float levelA = captured[2 * static_cast<std::size_t>(onsetA) + 200];
    const std::ptrdiff_t onsetB = firstFrameAbove(captured, levelA * 1.5f);
    EXPECT_EQ(onsetB - onsetA, 30'870) << "700 ms after a, to the frame";
}

TEST_F(DemoMixerTest, LoopRelaunchesOnceTheReferenceVoicePassesTheEndPlusLatency)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(20 * 44'100, 6000));
    const QString b = layer(QStringLiteral("b.wav"), constant(5 * 44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a), entry(QStringLiteral("b"), b, 8000)})));
    // The ends are given in reverse on purpose; the mixer sorts them. The seek below leaves 200 ms
    // to play before the end at 12 s.
    ASSERT_TRUE(mixer->setLoop(Us(12'000'000), Us(10'000'000)));
    mixer->seekTo(Us(11'800'000));
    finish(mixer->start());
    qint64 before = ms(mixer->position());
    qint64 relaunchedAfter = -1;
    for (int step = 0; step < 100 && relaunchedAfter < 0; ++step) {
        advance(10);
        const qint64 now = ms(mixer->position());
        // A position that goes backwards is the relaunch. The value before it, at most one step of
        // 10 ms old, tells how far the voice got.
        if (now < before)
            relaunchedAfter = before;
        else
            before = now;
    }
    ASSERT_GE(relaunchedAfter, 0) << "never looped";
    // The tick saw 12,058.44 ms or more, and within one 33 ms tick of that.
    EXPECT_GE(relaunchedAfter * 1000 + 10'000, 12'058'440);
    EXPECT_LT(relaunchedAfter * 1000, 12'058'440 + 33'000);
    EXPECT_EQ(ms(mixer->playhead()), 10'000);
    advance(10);
    EXPECT_NEAR(double(ms(mixer->position())), 10'020.0, 15.0);
    EXPECT_TRUE(mixer->playing());
}

TEST_F(DemoMixerTest, LoopsShorterThan400msAreRefused)
{
    struct Case {
        qint64 aUs;
        qint64 bUs;
        bool accepted;
    } const cases[] = {
        {10'000'000, 10'399'000, false},
        {10'000'000, 10'399'999, false},  // 399.999 ms truncates to 399
        {10'000'000, 10'400'000, true},
        {10'400'000, 10'000'000, true},
    };
    for (const Case& c : cases) {
        // Clears what the case before accepted, so loopStart() shows the outcome of this call
        // alone.
        mixer->clearLoop();
        EXPECT_EQ(mixer->setLoop(Us(c.aUs), Us(c.bUs)), c.accepted) << c.aUs << " " << c.bUs;
        EXPECT_EQ(mixer->loopStart().has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(mixer->loopStart()->count(), std::min(c.aUs, c.bUs));
            EXPECT_EQ(mixer->loopEnd()->count(), std::max(c.aUs, c.bUs));
        }
    }
}

TEST_F(DemoMixerTest, AtTheSongEndStemsStopAndTheNextStartPlaysFromTheBeginning)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    advance(500);
    // 500 ms less the latency is about 442 ms, and the playhead can be one tick of 33 ms older
    // than that.
    EXPECT_GT(ms(mixer->playhead()), 300);
    // 1,200 ms in total, past the song's 1,000 ms plus the latency, so the end has been noticed by
    // now.
    advance(700);
    EXPECT_FALSE(mixer->playing());
    EXPECT_EQ(mixer->playhead(), Us::zero());
    EXPECT_TRUE(mixer->stemMode()) << "the stems stay loaded";
    EXPECT_EQ(wakeLog.back(), QStringLiteral("release ") + mixer->wakeReason());
    finish(mixer->start());
    advance(100);
    EXPECT_NEAR(double(ms(mixer->position())), 100.0, 15.0);
}

// An output that takes a while to start (a sound server waking up) consumes nothing: the
// playhead waits at the start instead of running ahead of the audio and jumping back.
TEST_F(DemoMixerTest, ThePlayheadWaitsForTheOutputToStartMoving)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    for (int i = 0; i < 30; ++i) { // 900 ms without a mixed block
        // The clock is moved directly and not through advance(), so timers run while the engine
        // mixes no frames.
        clock.advance(30);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(mixer->playhead(), Us::zero());
    qint64 last = 0;
    for (int i = 0; i < 10; ++i) {
        advance(100);
        const qint64 now = ms(mixer->playhead());
        EXPECT_GE(now, last) << "step " << i;
        last = now;
    }
    // One second of mixed audio less the latency gives 941.56 ms. The tolerance covers a tick of
    // 33 ms.
    EXPECT_NEAR(double(last), 1000.0 - 58.44, 40.0);
}

TEST_F(DemoMixerTest, LiveLevelsOnStemsChangeTheVoicesWithoutRendering)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(88'200, 4000));
    const QString b = layer(QStringLiteral("b.wav"), constant(88'200, 8000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a), entry(QStringLiteral("b"), b)})));
    finish(mixer->start());
    captureOutput = true;
    advance(200);
    // Left sample of frame 4,000, about 90 ms into the capture and away from its start.
    const float both = captured[2 * 4000];
    captured.clear();
    finish(mixer->updateMutes({{QStringLiteral("b"), true}, {QStringLiteral("a"), false}}));
    const qint64 at = ms(mixer->position());
    advance(200);
    const float onlyA = captured[2 * 4000];
    // The sum of the levels falls from 4,000 + 8,000 to 4,000, a third of what it was.
    EXPECT_NEAR(onlyA / both, 4000.0 / 12000.0, 0.01);
    EXPECT_GT(ms(mixer->position()), at) << "no relaunch";
    // The two jobs are those of the prepare: muting acts on the running voices and renders
    // nothing.
    EXPECT_EQ(stems.jobs.size(), 2u);
    EXPECT_TRUE(mixer->entries()[1].muted);

    // Volume and pan of one layer: only that voice changes.
    captured.clear();
    finish(mixer->updateMutes({{QStringLiteral("b"), false}}));
    finish(mixer->updateVolume(QStringLiteral("a"), 0.0));
    finish(mixer->updatePan(QStringLiteral("b"), 1.0));
    advance(100);
    EXPECT_NEAR(captured[2 * 2000], 0.0f, 1e-4) << "b hard right, a silent";
    // b has a level of 8,000 / 32,768 = 0.244, so nearly all of it must arrive on the right.
    EXPECT_GT(captured[2 * 2000 + 1], 0.2f);
    EXPECT_EQ(stems.jobs.size(), 2u);
    EXPECT_TRUE(mixer->playing());
}

TEST_F(DemoMixerTest, CycleRateMovesPlayingStemsToASlowMixdownFromTheSamePlace)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(5 * 44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    advance(1000);
    const qint64 here = ms(mixer->position());
    finish(mixer->cycleRate());
    EXPECT_EQ(mixer->rate(), 0.75);
    // The stems play at normal speed, so leaving 1.0 while playing renders a mixdown and hands
    // over to a player at the same place, within 40 ms.
    EXPECT_FALSE(mixer->stemMode());
    ASSERT_TRUE(mixer->mixPath().has_value());
    ASSERT_EQ(mixes.jobs.size(), 1u);
    FakeMixPlayer* p = player();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->playing);
    EXPECT_EQ(p->rate, 0.75);
    EXPECT_NEAR(double(p->at), double(here), 40.0);
    EXPECT_TRUE(mixer->playing());

    finish(mixer->cycleRate());
    EXPECT_EQ(mixer->rate(), 0.5);
    // The same player object as before: from here on a change of rate is passed to it and needs no
    // new render.
    EXPECT_EQ(p->rate, 0.5);
    EXPECT_EQ(mixes.jobs.size(), 1u) << "no new mixdown";
    finish(mixer->cycleRate());
    EXPECT_EQ(mixer->rate(), 1.0);
    EXPECT_FALSE(mixer->stemMode()) << "the mixdown stays until the next prepare";
}

TEST_F(DemoMixerTest, AStoppedStemMixerSwitchesToTheMixdownAtItsNextStart)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(5 * 44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    mixer->seekTo(Us(1'500'000));
    finish(mixer->cycleRate());
    EXPECT_TRUE(mixer->stemMode()) << "only the rate changes while stopped";
    // The switch was put off until now: the start renders the mixdown and takes along the seek to
    // 1,500 ms and the rate of 0.75.
    finish(mixer->start());
    EXPECT_FALSE(mixer->stemMode());
    ASSERT_TRUE(player());
    EXPECT_EQ(player()->at, 1500);
    EXPECT_EQ(player()->rate, 0.75);
}

TEST_F(DemoMixerTest, LevelChangeOnAPlayingMixdownPreparesAgainAndContinues)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(5 * 44'100, 6000));
    // At 0.75: a new mixdown, continued from where the player was.
    finish(mixer->cycleRate());
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    player()->report(1500);
    finish(mixer->updateVolume(QStringLiteral("a"), 0.5));
    // One mixdown from the prepare and one from the volume change, since levels are fixed inside
    // the file.
    EXPECT_EQ(mixes.jobs.size(), 2u);
    EXPECT_EQ(mixes.jobs.back().volumes, std::vector<double>{0.5});
    EXPECT_FALSE(mixer->stemMode());
    EXPECT_EQ(player()->at, 1500);
    EXPECT_EQ(player()->rate, 0.75);
    EXPECT_TRUE(player()->playing);
    EXPECT_TRUE(mixer->playing());
    finish(mixer->stop());
    EXPECT_EQ(mixer->rate(), 1.0);

    // At 1.0 without a click (left by a recording prepare): stems from that position.
    DemoMixer::PrepareOptions recording;
    recording.forRecording = true;
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)}, recording)));
    finish(mixer->start());
    player()->report(2000);
    finish(mixer->updatePan(QStringLiteral("a"), 0.3));
    // At 1.0 the change of level leaves the mixdown for stems, which carry on from the reported
    // 2,000 ms.
    EXPECT_TRUE(mixer->stemMode());
    EXPECT_TRUE(mixer->playing());
    advance(10);
    EXPECT_NEAR(double(ms(mixer->position())), 2010.0, 12.0);
}

TEST_F(DemoMixerTest, ALevelChangeWhoseMixdownFailsLeavesTheMixerStopped)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    finish(mixer->cycleRate());
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    // Set after the first prepare has succeeded, so it is the second one, made by the volume
    // change, that is refused its folder. The update must end without throwing.
    folderRefused = true;
    finish(mixer->updateVolume(QStringLiteral("a"), 0.2));
    EXPECT_FALSE(mixer->playing());
    EXPECT_FALSE(mixer->mixPath().has_value());
}

TEST_F(DemoMixerTest, MixdownPlayheadFollowsThePlayerAtItsRateMinusLatency)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(5 * 44'100, 6000));
    finish(mixer->cycleRate());
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    EXPECT_EQ(wakeLog.back(), QStringLiteral("hold ") + mixer->wakeReason());
    EXPECT_TRUE(mixer->wakeReason().startsWith(QStringLiteral("playback:mix")));
    // The tick runs every 33 ms from the start: the anchor 32 ms in puts a tick 100 ms after it.
    advance(32);
    player()->report(1000);
    advance(100);
    // 1,000 ms + 100 ms × 0.75 − 140 ms of latency = 935 ms.
    EXPECT_EQ(mixer->playhead(), Us(935'000));

    // A position past the loop end (plus latency) seeks the player back to the loop start.
    ASSERT_TRUE(mixer->setLoop(Us(500'000), Us(1'200'000)));
    // The loop ends at 1,200 ms and 140 ms of latency are added: 1,339 plays on, while 1,340 seeks
    // back to 500.
    player()->report(1339);
    EXPECT_EQ(player()->at, 1339);
    player()->report(1340);
    EXPECT_EQ(player()->at, 500);

    player()->complete();
    EXPECT_FALSE(mixer->playing());
    EXPECT_EQ(mixer->playhead(), Us::zero());
    EXPECT_EQ(wakeLog.back(), QStringLiteral("release ") + mixer->wakeReason());
    // One hold for the whole playback: neither the ticks nor the loop's seek may take another.
    EXPECT_EQ(std::count(wakeLog.begin(), wakeLog.end(), QStringLiteral("hold ") + mixer->wakeReason()), 1);
}

TEST_F(DemoMixerTest, OutsideTicksKeepTheTransportActiveFor400ms)
{
    EXPECT_FALSE(mixer->isTransportActive());
    for (int i = 0; i < 6; ++i) {
        mixer->externalTick(Us(i * 50'000));
        EXPECT_TRUE(mixer->isTransportActive());
        advance(50);
        EXPECT_TRUE(mixer->isTransportActive());
    }
    // The last tick carried 5 × 50 ms. Positions from outside are shown as given, with no latency
    // taken off.
    EXPECT_EQ(mixer->playhead(), Us(250'000));
    // 50 ms have passed since the last tick in the loop, so this makes 399 ms and the next step
    // reaches the limit of 400.
    advance(349);
    EXPECT_TRUE(mixer->isTransportActive());
    advance(1);
    EXPECT_FALSE(mixer->isTransportActive());
}

TEST_F(DemoMixerTest, StopSilencesThePlayerAndFadesTheStemsBeforeLettingGo)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    // Mixdown: volume 0, 30 ms, stop, dispose, then the notification.
    DemoMixer::PrepareOptions recording;
    recording.forRecording = true;
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)}, recording)));
    finish(mixer->start());
    bool disposedBeforeNotice = false;
    // Reads the log at the moment of a notification, which shows the order: the player must
    // already be disposed of when listeners hear of the stop.
    auto watch = QObject::connect(mixer, &DemoMixer::changed, [&] { disposedBeforeNotice = callsNamed(QStringLiteral("dispose")) == 1; });
    playerCalls.clear();
    const qint64 t0 = clock.monotonicMicroseconds() / 1000;
    // The task starts at once and mutes the player, then waits on the clock. It is not finished
    // here, so that the 30 ms can be walked through by hand.
    auto stopping = mixer->stop();
    advance(29);
    EXPECT_EQ(callsNamed(QStringLiteral("stop")), 0);
    advance(1);
    finish(std::move(stopping));
    QObject::disconnect(watch);
    ASSERT_EQ(playerCalls.size(), 3u);
    EXPECT_EQ(playerCalls[0].what, QStringLiteral("volume"));
    EXPECT_EQ(playerCalls[0].value, 0.0);
    EXPECT_EQ(playerCalls[0].atMs, t0);
    EXPECT_EQ(playerCalls[1].what, QStringLiteral("stop"));
    EXPECT_EQ(playerCalls[1].atMs, t0 + 30);
    EXPECT_EQ(playerCalls[2].what, QStringLiteral("dispose"));
    EXPECT_TRUE(disposedBeforeNotice);

    // Stems: fade to 0 over 25 ms, 35 ms, then stop and release.
    auto fake = std::make_shared<FakePlaybackEngine>();
    // Voices of the fake engine can be inspected one by one. The mixer takes its engine when it is
    // built, hence the recreate().
    engineOverride = fake;
    recreate();
    const QString b = layer(QStringLiteral("b.wav"), constant(44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a), entry(QStringLiteral("b"), b)})));
    finish(mixer->start());
    ASSERT_EQ(fake->voices().size(), 2u);
    for (const auto& v : fake->voices())
        EXPECT_FALSE(v.paused);
    auto tearing = mixer->stop();
    for (const auto& v : fake->voices()) {
        EXPECT_EQ(v.fadeTarget, std::optional<float>(0.0f));
        EXPECT_DOUBLE_EQ(v.fadeSeconds, 0.025);
        EXPECT_FALSE(v.stopped);
    }
    // Releasing the voices during the fade would cut it off with a click, so they are kept for 35
    // ms, longer than the fade of 25 ms.
    EXPECT_TRUE(fake->released().empty());
    advance(34);
    EXPECT_TRUE(fake->released().empty());
    advance(1);
    finish(std::move(tearing));
    for (const auto& v : fake->voices())
        EXPECT_TRUE(v.stopped);
    EXPECT_EQ(fake->released().size(), 2u);
    EXPECT_FALSE(mixer->stemMode());
}

TEST_F(DemoMixerTest, StopWithoutKeepLoopForgetsTheLoopAndTheRate)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    // Loop and rate are set before anything is prepared, to show that they belong to the mixer and
    // not to a prepared song.
    ASSERT_TRUE(mixer->setLoop(Us(0), Us(500'000)));
    finish(mixer->cycleRate());
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    EXPECT_TRUE(mixer->loopStart().has_value()) << "a prepare keeps the loop and the rate";
    EXPECT_EQ(mixer->rate(), 0.75);
    finish(mixer->stop());
    EXPECT_FALSE(mixer->loopStart().has_value());
    EXPECT_EQ(mixer->rate(), 1.0);
}

TEST_F(DemoMixerTest, DisposeWhilePlayingStopsQuietlyAndFreesTheMixer)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(5 * 44'100, 6000));
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    finish(mixer->start());
    advance(100);
    // Read now, because the mixer is gone by the time of the last check.
    const QString reason = mixer->wakeReason();
    notifications = 0;
    mixer->dispose();
    // The wake hold is given back by dispose() itself, before the fade has run; the end of the
    // stop must not release it a second time.
    EXPECT_EQ(wakeLog.back(), QStringLiteral("release ") + reason);
    for (int i = 0; i < 10 && guard; ++i) {
        advance(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(guard) << "deleted once its stop ended";
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(std::count(wakeLog.begin(), wakeLog.end(), QStringLiteral("release ") + reason), 1);
}

TEST_F(DemoMixerTest, DisposeDuringAPrepareWaitsForItAndSendsNothing)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 6000));
    stems.hold = true;
    auto preparing = mixer->prepare({entry(QStringLiteral("a"), a)});
    // The prepare reaches the render runner only after some events, so the loop waits until the
    // stem is really held.
    for (int i = 0; i < 50 && stems.held() == 0; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(stems.held(), 1u);
    notifications = 0;
    mixer->dispose();
    // Enough time for a plain stop to end, so it is the pending prepare alone that keeps the mixer
    // alive.
    advance(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard) << "kept while its prepare runs";
    stems.releaseOne();
    // The render itself succeeds, but the prepare answers false because the mixer was disposed of
    // meanwhile.
    EXPECT_FALSE(finish(std::move(preparing)));
    for (int i = 0; i < 10 && guard; ++i) {
        advance(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(guard);
    EXPECT_EQ(notifications, 0);
}

TEST_F(DemoMixerTest, TheMediaPlayerAdapterStartsWhereItStandsAndAfterACompletionFromTheTop)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(22'050, 6000));
    auto media = std::make_unique<MediaPlayer>(engine, clock, MediaPlayer::EngineStart::ByCaller);
    // Kept to look inside; the adapter owns the player from the next line on.
    MediaPlayer* raw = media.get();
    MediaMixPlayer player(std::move(media));
    int completions = 0;
    QObject::connect(&player, &MixPlayer::completed, [&] { ++completions; });
    finish(player.setSource(a));
    // Seeks to 200 ms of a file of 500 ms, which leaves 300 ms until the completion.
    player.seek(200);
    finish(player.resume());
    EXPECT_TRUE(raw->isPlaying());
    EXPECT_EQ(player.position(), std::optional<qint64>(200));
    for (int i = 0; i < 100 && completions == 0; ++i) {
        // Waits in real time for the 441 frames that the next 10 ms step will mix, so the manual
        // clock does not run ahead of the data.
        raw->waitBuffered(441, std::chrono::milliseconds(1000));
        advance(10);
    }
    ASSERT_EQ(completions, 1);
    finish(player.resume());
    EXPECT_TRUE(raw->isPlaying());
    // After a completion the adapter starts over at 0, not at the end where it stopped.
    EXPECT_EQ(player.position(), std::optional<qint64>(0));
    player.dispose();
}
