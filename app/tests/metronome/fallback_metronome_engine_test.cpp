// The fallback metronome over a recording playback engine on a manual clock: the loop it renders
// and re-renders, the positions it reports, the tempo trainer's steps, and that a stop or a newer
// render always wins over a render still on the worker.

#include "features/metronome/create_metronome_engine.h"
#include "features/metronome/fallback_metronome_engine.h"

#include "core/clock.h"
#include "core/screen_wake.h"
#include "platform/native_library.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "support/console_capture.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

MetronomeEngineConfig config(double bpm, int beats = 4)
{
    MetronomeEngineConfig c;
    c.bpm = bpm;
    c.beatsPerBar = beats;
    return c;
}

// A tempo trainer setup that starts at `from`, which is also the configured tempo, and moves by
// `step` every `everyBars` bars until it reaches `to`.
MetronomeEngineConfig ladder(double from, double to, double step, int everyBars)
{
    MetronomeEngineConfig c = config(from);
    c.ramp = MetronomeRamp::ladder;
    c.rampTargetBpm = to;
    c.rampStepBpm = step;
    c.rampEveryBars = everyBars;
    return c;
}

// The levels are those of the loop, 0 to 2, not the engine's 0 to 4, and `bpm` is the whole number
// that is actually rendered. One pulse per beat.
QByteArray expectedLoop(int beats, int bpm, std::vector<int> levels, int playBars = 1, int muteBars = 0,
                        ClickSound sound = ClickSound::woodblock)
{
    return barLoopWav(beats, bpm, sound, 1, levels, playBars, muteBars);
}

// Keeps every worker of the global pool busy until released, so a render started meanwhile stays
// in flight: without it a quick render can finish, and load, before the step that should overtake it.
class PoolHold
{
public:
    PoolHold()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int workers = pool->maxThreadCount();
        // A shared future, because each blocked worker needs its own copy to wait on; one
        // set_value then releases them all.
        const std::shared_future<void> released = m_release.get_future().share();
        for (int i = 0; i < workers; ++i)
            pool->start([entered = m_entered, released] {
                // Counted before waiting, so the constructor can tell when all workers are
                // occupied. The counter is held through a shared pointer and the future by value,
                // so a worker that wakes late does not touch the destroyed PoolHold.
                ++*entered;
                released.wait();
            });
        // The limit keeps a test from hanging if the pool cannot start that many tasks; after 30
        // seconds the constructor returns without a full hold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_entered->load() < workers && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Releases the workers without waiting for them. settle() must come after this: called while
    // the hold exists, its waitForDone would wait for workers that only this thread can release.
    ~PoolHold() { m_release.set_value(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    std::shared_ptr<std::atomic<int>> m_entered = std::make_shared<std::atomic<int>>(0);
    std::promise<void> m_release;
};

// Couples the engine to the recording fake and a manual clock. Time moves through m_clock.advance,
// but renders run on the real thread pool, so a test advances the clock first and then calls
// settle() before it looks at the loop.
class FallbackMetronomeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's members, m_engine included, are already constructed here, so the clock is
        // installed after the engine is built but before a test calls it.
        Clock::setInstance(&m_clock);
        ScreenWake::resetForTest();
        QObject::connect(&m_engine, &MetronomeAudioEngine::snapshots,
                         [this](const MetronomeSnapshotData& s) { m_snapshots.push_back(s); });
    }

    void TearDown() override
    {
        // Disposing comes first, while the manual clock is still installed, and settle() then
        // drains late renders before the members go away. One test has already disposed the engine
        // by this point, so a second dispose has to work.
        await(m_engine.dispose());
        settle();
        Clock::setInstance(nullptr);
        ScreenWake::resetForTest();
    }

    // Lets every render on the worker finish and its continuation run.
    static void settle()
    {
        // waitForDone covers the workers and processEvents their continuations on this thread. A
        // continuation may start more work, so one pass is not enough.
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // The pointers lead into the fake's own list, so the tests fetch them anew after each step
    // instead of keeping them.
    std::vector<const FakePlaybackEngine::Voice*> playing() const
    {
        std::vector<const FakePlaybackEngine::Voice*> out;
        for (const FakePlaybackEngine::Voice& v : m_fake->voices())
            if (!v.stopped)
                out.push_back(&v);
        return out;
    }

    // The bytes of the one loop that plays.
    QByteArray playingLoop() const
    {
        const auto voices = playing();
        // With no voice or several, the result is a readable text instead of WAV bytes, so the
        // failed comparison itself tells how many were playing.
        if (voices.size() != 1)
            return "voices playing: " + QByteArray::number(static_cast<qsizetype>(voices.size()));
        for (const FakePlaybackEngine::Load& load : m_fake->loads())
            if (load.id == voices[0]->source)
                return QByteArray(reinterpret_cast<const char*>(load.bytes.data()), static_cast<qsizetype>(load.bytes.size()));
        return {};
    }

    // Filtered by name, because the single click sounds, such as beep_n.wav, are loaded through
    // the same fake.
    int loopsLoaded() const
    {
        return static_cast<int>(std::count_if(m_fake->loads().begin(), m_fake->loads().end(),
                                               [](const auto& l) { return l.name.starts_with("metro_loop_"); }));
    }

    // The snapshot of the next poll with the loop at `frame`.
    MetronomeSnapshotData snapshotAt(std::int64_t frame)
    {
        // Moves the voice first and then the clock by one poll, so the reported position is the
        // one just set. That advance also counts towards other timers, such as the trainer's. If
        // no snapshot arrives, bar -99 matches no expected value and the test fails without
        // reading an empty list.
        m_fake->seek(playing().at(0)->handle, frame);
        m_snapshots.clear();
        m_clock.advance(FallbackMetronomeEngine::kPollMs);
        return m_snapshots.empty() ? MetronomeSnapshotData{.bar = -99} : m_snapshots.back();
    }

    ManualClock m_clock;
    std::shared_ptr<FakePlaybackEngine> m_fake = std::make_shared<FakePlaybackEngine>();
    FallbackMetronomeEngine m_engine{m_fake};
    std::vector<MetronomeSnapshotData> m_snapshots;
};

} // namespace

TEST_F(FallbackMetronomeEngineTest, OffersNoOptionalControls)
{
    EXPECT_EQ(m_engine.capabilities(), MetronomeCapabilities{});
    EXPECT_TRUE(await(m_engine.listOutputDevices()).isEmpty());
}

TEST_F(FallbackMetronomeEngineTest, OneBarLoopsAndSnapshotsFollowItsPosition)
{
    await(m_engine.start(config(120), QStringLiteral("ignored-device")));
    EXPECT_EQ(playingLoop(), expectedLoop(4, 120, {2, 1, 1, 1}));
    EXPECT_TRUE(playing().at(0)->looping);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 1);

    struct Case {
        std::int64_t frame;
        int beat;
        double phase;
    } const cases[] = {{0, 0, 0.0}, {11'025, 0, 0.5}, {22'050 + 5'512, 1, 0.25}, {44'100, 2, 0.0}, {88'199, 3, 1.0}};
    // A beat is 22,050 frames. Frame 27,562 is 5,512 frames into beat 1, a phase of 0.25. Frame
    // 88,199 is the bar's last: still beat 3, with a phase just below 1.
    for (const Case& c : cases) {
        const MetronomeSnapshotData s = snapshotAt(c.frame);
        EXPECT_EQ(s.bar, 0) << c.frame;
        EXPECT_EQ(s.beat, c.beat) << c.frame;
        EXPECT_NEAR(s.phase, c.phase, 1e-3) << c.frame;
        EXPECT_EQ(s.bpm, 120.0);
        EXPECT_EQ(s.signal, MetronomeSignal::running);
        EXPECT_FALSE(s.muted);
    }
}

TEST_F(FallbackMetronomeEngineTest, GapTrainerLoopsItsSilentBarsAndMarksThemMuted)
{
    MetronomeEngineConfig c = config(120);
    c.gapPlayBars = 2;
    c.gapMuteBars = 1;
    await(m_engine.start(c));
    EXPECT_EQ(playingLoop(), expectedLoop(4, 120, {2, 1, 1, 1}, 2, 1));
    // A bar is 88,200 frames, so frame 154,350 is 66,150 into bar 1, which is beat 3. Frame
    // 198,450 falls in bar 2, the first after the two sounding ones, and is therefore muted.
    const struct {
        std::int64_t frame;
        int bar;
        int beat;
        bool muted;
    } cases[] = {{100, 0, 0, false}, {88'200 + 66'150, 1, 3, false}, {2 * 88'200 + 22'050, 2, 1, true}};
    for (const auto& k : cases) {
        const MetronomeSnapshotData s = snapshotAt(k.frame);
        EXPECT_EQ(s.bar, k.bar) << k.frame;
        EXPECT_EQ(s.beat, k.beat) << k.frame;
        EXPECT_EQ(s.muted, k.muted) << k.frame;
    }
}

TEST(FallbackMetronomeGap, CyclesLongerThanTheControlsAllowAreShortenedInProportion)
{
    using Gap = FallbackMetronomeEngine::GapCycle;
    const struct {
        int beats;
        int bpm;
        int play;
        int mute;
        Gap expected;
    } cases[] = {
        {4, 120, 4, 2, {4, 2}},   // ordinary
        {12, 10, 16, 8, {16, 8}}, // the longest the controls make: exactly the bound
        {32, 10, 64, 64, {5, 4}}, // a preset's 2.2 GB cycle: 9 bars of 192 s fit
        {32, 10, 64, 1, {1, 0}},  // no silent bar left: no gap
        {4, 120, 3, 0, {1, 0}},   // no gap asked
    };
    // With room for nine bars, 64 + 64 would split into 4.5 each and becomes 5 + 4. At 64 + 1 the
    // silent share is 9 / 65, about 0.14 of a bar, so the gap is dropped and a single bar loops,
    // as when no gap is asked for.
    for (const auto& c : cases) {
        MetronomeEngineConfig config;
        config.beatsPerBar = c.beats;
        config.gapPlayBars = c.play;
        config.gapMuteBars = c.mute;
        const Gap gap = FallbackMetronomeEngine::boundedGap(config, c.bpm);
        EXPECT_EQ(gap, c.expected) << c.beats << " beats at " << c.bpm << ", " << c.play << " + " << c.mute;
        // The second case comes to 24 bars × 12 beats × 6 s × 44,100 = 76,204,800 frames and must
        // still pass unchanged, so the limit is inclusive.
        const double frames = (gap.play + gap.mute) * c.beats * 60.0 / c.bpm * 44'100;
        EXPECT_LE(frames, double(FallbackMetronomeEngine::kMaxLoopFrames));
    }
}

TEST_F(FallbackMetronomeEngineTest, APresetsHugeGapCyclePlaysTheShortenedCycle)
{
    MetronomeEngineConfig c = config(10, 32);
    c.gapPlayBars = 64;
    c.gapMuteBars = 64;
    await(m_engine.start(c));
    settle();
    const QByteArray loop = playingLoop();
    EXPECT_EQ(loop.size(), 44 + 2 * qsizetype(9) * 32 * 6 * 44'100) << "nine bars of 32 beats at 10 BPM";
    // The first frame of bar 6, at 6 × 32 beats × 6 s × 44,100 = 50,803,200. Bars 0 to 4 sound, so
    // this lies inside the silent part.
    const MetronomeSnapshotData silent = snapshotAt(qint64(6) * 32 * 6 * 44'100);
    EXPECT_EQ(silent.bar, 6);
    EXPECT_TRUE(silent.muted) << "bars 5..8 are the silent ones";
}

TEST_F(FallbackMetronomeEngineTest, EngineLevelsMapToClickLevels)
{
    // Engine levels 1 and 2 both play the normal click, and 3 and 4 both the accent; 0 stays
    // silent. Beats missing from a non-empty list are normal, and only an empty list brings the
    // default accent on the first beat.
    struct Case {
        QList<int> engine;
        std::vector<int> loop;
    } const cases[] = {
        {{0, 1, 3, 4}, {0, 1, 2, 2}},
        {{}, {2, 1, 1, 1}},
        {{0}, {0, 1, 1, 1}},
        {{2, 0, 4, 1, 4}, {1, 0, 2, 1}}, // entries beyond the bar are not read
    };
    for (const Case& k : cases) {
        MetronomeEngineConfig c = config(120);
        c.beatLevels = k.engine;
        await(m_engine.start(c));
        EXPECT_EQ(playingLoop(), expectedLoop(4, 120, k.loop)) << "levels of size " << k.engine.size();
        await(m_engine.stop());
    }
}

TEST_F(FallbackMetronomeEngineTest, TempoChangesRenderOnceAfterTheyPause)
{
    await(m_engine.start(config(120)));
    // The loop is rendered at a whole tempo within 10 to 400: 99.6 rounds to 100, 5 is raised to
    // 10 and 1000 is lowered to 400.
    struct Case {
        double bpm;
        int plays;
    } const cases[] = {{99.6, 100}, {5, 10}, {1000, 400}};
    for (const Case& c : cases) {
        await(m_engine.setTempo(c.bpm));
        m_clock.advance(FallbackMetronomeEngine::kRenderDelayMs);
        settle();
        EXPECT_EQ(playingLoop(), expectedLoop(4, c.plays, {2, 1, 1, 1})) << c.bpm;
    }

    const int before = loopsLoaded();
    // The delay is longer than 100 ms and at most 170. Had 130 kept its own timer, it would have
    // loaded before the check at 200 ms; 140, set at 100 ms, is due by the 270 ms reached below.
    await(m_engine.setTempo(130));
    m_clock.advance(100);
    await(m_engine.setTempo(140));
    m_clock.advance(100);
    settle();
    EXPECT_EQ(loopsLoaded(), before) << "the second change restarted the wait";
    m_clock.advance(70);
    settle();
    EXPECT_EQ(loopsLoaded(), before + 1);
    EXPECT_EQ(playingLoop(), expectedLoop(4, 140, {2, 1, 1, 1}));
}

TEST_F(FallbackMetronomeEngineTest, ASoundChangeLoadsTheSoundBeforeTheLoopIsRenderedAgain)
{
    await(m_engine.start(config(120)));
    MetronomeEngineConfig c = config(120);
    c.soundIndex = 1;
    await(m_engine.updateConfig(c));
    // The start made three loads, so the new sound's normal and accented clicks are entries 3 and
    // 4. The assertion also guards those two indices.
    ASSERT_EQ(m_fake->loads().size(), 5u);
    EXPECT_EQ(m_fake->loads()[3].name, "beep_n.wav");
    EXPECT_EQ(m_fake->loads()[4].name, "beep_a.wav");
    EXPECT_EQ(playingLoop(), expectedLoop(4, 120, {2, 1, 1, 1})) << "the old loop plays until the render";
    m_clock.advance(FallbackMetronomeEngine::kRenderDelayMs);
    settle();
    EXPECT_EQ(playingLoop(), expectedLoop(4, 120, {2, 1, 1, 1}, 1, 0, ClickSound::beep));
}

TEST_F(FallbackMetronomeEngineTest, TempoTrainerStepsByTheClockUpToItsTarget)
{
    await(m_engine.start(ladder(100, 110, 4, 2)));
    // Two bars of 4/4: 4,800 ms at 100, 4,615 ms at 104, 4,444 ms at 108.
    const struct {
        // Each pair stops 1 ms short of a step and then crosses it. The new loop is expected in
        // that same millisecond, so the trainer's steps do not wait for kRenderDelayMs. The last
        // step would reach 108 + 4 = 112 and is held at the target, 110.
        qint64 wait;
        int loopBpm;
    } steps[] = {{4'799, 100}, {1, 104}, {4'614, 104}, {1, 108}, {4'443, 108}, {1, 110}};
    for (const auto& s : steps) {
        m_clock.advance(s.wait);
        settle();
        EXPECT_EQ(playingLoop(), expectedLoop(4, s.loopBpm, {2, 1, 1, 1})) << "after " << s.wait;
    }
    const int loops = loopsLoaded();
    m_clock.advance(60'000);
    settle();
    EXPECT_EQ(loopsLoaded(), loops) << "at the target the trainer stops";
    EXPECT_EQ(snapshotAt(0).bpm, 110.0);
}

TEST_F(FallbackMetronomeEngineTest, StopSendsOneStoppedSnapshotAndSilencesTheLoop)
{
    await(m_engine.start(config(120)));
    // Runs one poll before the stop; its snapshot is then cleared, so the one counted below can
    // only come from the stop or later.
    snapshotAt(0);
    m_snapshots.clear();
    await(m_engine.stop());
    // Gives a leftover poll timer time to fire, which would add a second snapshot.
    m_clock.advance(1'000);
    ASSERT_EQ(m_snapshots.size(), 1u);
    // The position goes back to the start, but the tempo stays at 120.
    EXPECT_EQ(m_snapshots[0], (MetronomeSnapshotData{.bar = 0, .beat = 0, .phase = 0, .bpm = 120, .signal = MetronomeSignal::stopped, .muted = false}));
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 0);
    EXPECT_EQ(m_clock.pendingTimers(), 0);
}

TEST_F(FallbackMetronomeEngineTest, ARenderOvertakenByStopDisposeOrANewerRenderNeverPlays)
{
    // The trainer's step starts a render on the worker; stop comes before it is back.
    await(m_engine.start(ladder(100, 110, 4, 2)));
    {
        PoolHold hold;
        // Two bars at 100 BPM last 4,800 ms, so the step to 104 is due now, and its render queues
        // behind the held workers. stop() has to complete while the pool is still blocked.
        m_clock.advance(4'800);
        // Drops the snapshots polled during those 4,800 ms, so that the stopped one can be counted
        // alone.
        m_snapshots.clear();
        await(m_engine.stop());
    }
    settle();
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 0);
    ASSERT_EQ(m_snapshots.size(), 1u);
    EXPECT_EQ(m_snapshots[0].signal, MetronomeSignal::stopped);

    // Two renders in flight: the trainer's step to 104 and a typed 150 after it; only 150 plays.
    await(m_engine.start(ladder(100, 110, 4, 2)));
    const int started = loopsLoaded();
    {
        PoolHold hold;
        m_clock.advance(4'800);
        await(m_engine.setTempo(150));
        // Makes the typed tempo's render due as well, so both are waiting when the hold ends.
        m_clock.advance(FallbackMetronomeEngine::kRenderDelayMs);
    }
    settle();
    EXPECT_EQ(loopsLoaded(), started + 1) << "the overtaken render never loads";
    EXPECT_EQ(playingLoop(), expectedLoop(4, 150, {2, 1, 1, 1}));

    // Dispose while the trainer's next step (4,615 ms after the last, at 104) is rendering.
    m_clock.advance(4'615 - FallbackMetronomeEngine::kRenderDelayMs);
    const int loops = loopsLoaded();
    await(m_engine.dispose());
    settle();
    EXPECT_EQ(loopsLoaded(), loops);
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 0);
    EXPECT_TRUE(m_engine.snapshotsEnded());
}

TEST_F(FallbackMetronomeEngineTest, StartFailuresReachTheCallerAndLeaveItStopped)
{
    m_fake->failStart("no output");
    EXPECT_THROW(await(m_engine.start(config(120))), PlaybackError);
    // Clears the first failure, so the next start can only fail on loading the loop.
    m_fake->failStart(std::nullopt);

    m_fake->failLoads("out of memory", "metro_loop");
    EXPECT_THROW(await(m_engine.start(config(120))), PlaybackError);
    m_clock.advance(1'000);
    // A failed start sends no snapshot, not even a stopped one, and leaves no poll timer behind.
    EXPECT_TRUE(m_snapshots.empty());
    EXPECT_EQ(m_clock.pendingTimers(), 0);

    m_fake->failLoads(std::nullopt);
    // The same engine has to start normally after two failures, with just one loop playing.
    await(m_engine.start(config(120)));
    EXPECT_EQ(playingLoop(), expectedLoop(4, 120, {2, 1, 1, 1}));
}

TEST(CreateMetronomeEngine, FallsBackWhenTheLibraryIsMissing)
{
    const auto fake = std::make_shared<FakePlaybackEngine>();
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_METRONOME_PATH ".absent"));
    // Created before the engine, because the message is printed while createMetronomeEngine runs.
    ConsoleCapture console;
    const std::unique_ptr<MetronomeAudioEngine> fallback = createMetronomeEngine(fake);
    EXPECT_NE(dynamic_cast<FallbackMetronomeEngine*>(fallback.get()), nullptr);
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[metronome] using the built-in fallback engine")));

    native_library::setPathOverride(test_build_tree::qtPath(FAKE_METRONOME_PATH));
    const std::unique_ptr<MetronomeAudioEngine> native = createMetronomeEngine(fake);
    // Tells the two engines apart: the fallback offers no optional controls, so a supported output
    // device means the library at the override path was loaded.
    EXPECT_TRUE(native->capabilities().supportsOutputDevice);
    native_library::setPathOverride(QString());
}
