// The looping click player over a recording playback engine: which sources it loads and frees,
// that only one loop plays and holds the screen awake, and how it meets the engine's errors.

#include "features/metronome/metronome_engine.h"

#include "core/screen_wake.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The page test counts holds under this same key for the fallback engine, so the key is shared
// between players and a count alone does not say who holds the screen awake.
const QString kWake = QStringLiteral("audio-loop");

// ScreenWake keeps its counts in static state, so they are cleared before and after a test; a hold
// left by an earlier test would otherwise shift the counts expected here.
class LoopingClickPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ScreenWake::resetForTest(); }
    void TearDown() override { ScreenWake::resetForTest(); }

    // Finishes init() before handing out the player. The test for the time before init uses
    // m_player directly instead.
    MetronomeEngine& ready()
    {
        await(m_player.init());
        return m_player;
    }

    std::vector<std::string> loadedNames() const
    {
        std::vector<std::string> names;
        for (const FakePlaybackEngine::Load& load : m_engine->loads())
            names.push_back(load.name);
        return names;
    }

    // The voices that still play.
    std::vector<FakePlaybackEngine::Voice> playing() const
    {
        std::vector<FakePlaybackEngine::Voice> out;
        for (const FakePlaybackEngine::Voice& v : m_engine->voices())
            if (!v.stopped)
                out.push_back(v);
        return out;
    }

    // Declared before m_player because members are built in declaration order and the player is
    // constructed from this pointer. The tests keep their own share of the engine to read its
    // records.
    std::shared_ptr<FakePlaybackEngine> m_engine = std::make_shared<FakePlaybackEngine>();
    MetronomeEngine m_player{m_engine};
};

// Four beats at 120 BPM last 2 s, which is 88'200 frames at 44'100 per second; the position test
// below seeks to the last of them, 88'199.
QByteArray loop() { return barLoopWav(4, 120, ClickSound::woodblock, 1); }

} // namespace

TEST_F(LoopingClickPlayerTest, LoadingASoundReplacesThePairOnlyWhenTheSoundChanges)
{
    MetronomeEngine& player = ready();
    player.loadSound(ClickSound::woodblock);
    player.loadSound(ClickSound::woodblock);
    ASSERT_EQ(loadedNames(), (std::vector<std::string>{"woodblock_n.wav", "woodblock_a.wav"}));
    EXPECT_TRUE(m_engine->released().empty());
    const QByteArray normal = clickWav(ClickSound::woodblock, false);
    EXPECT_EQ(m_engine->loads()[0].bytes, std::vector<std::uint8_t>(normal.begin(), normal.end()));

    player.loadSound(ClickSound::beep);
    EXPECT_EQ(loadedNames(),
              (std::vector<std::string>{"woodblock_n.wav", "woodblock_a.wav", "beep_n.wav", "beep_a.wav"}));
    EXPECT_EQ(m_engine->released(), (std::vector<SourceId>{m_engine->loads()[0].id, m_engine->loads()[1].id}));
    EXPECT_EQ(player.loadedSound(), ClickSound::beep);

    // A pair that does not load keeps the sound in force and leaves nothing loaded behind.
    m_engine->failLoads("device gone", "clave_a");
    // The failure is set on the second file of the pair, so clave_n.wav is already loaded when
    // clave_a.wav throws. The new pair must be complete before the beep pair is given up.
    EXPECT_THROW(player.loadSound(ClickSound::clave), PlaybackError);
    EXPECT_EQ(player.loadedSound(), ClickSound::beep);
    EXPECT_EQ(m_engine->released().back(), m_engine->loads().back().id) << "clave_n.wav is freed again";
}

TEST_F(LoopingClickPlayerTest, OnlyTheLatestLoopPlaysUnderOneWakeHold)
{
    MetronomeEngine& player = ready();
    player.startLoop(loop());
    player.startLoop(loop());
    // The second start stops the first voice and frees its source, so one of the two voices is
    // left. The number in the source name goes up with each start, which tells the loops apart.
    const std::vector<FakePlaybackEngine::Voice> voices = playing();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].looping);
    EXPECT_EQ(m_engine->nameOf(voices[0].source), "metro_loop_1.wav");
    EXPECT_EQ(m_engine->released(), std::vector<SourceId>{m_engine->loads()[0].id}) << "metro_loop_0.wav is freed";
    EXPECT_EQ(ScreenWake::holds(kWake), 1);

    player.stopLoop();
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(ScreenWake::holds(kWake), 0);
    EXPECT_EQ(player.loopPosition(), std::nullopt);
}

TEST_F(LoopingClickPlayerTest, BeforeInitNothingPlaysAndAnotherPlayersHoldStays)
{
    // Stands in for a hold that m_player did not take. If stopLoop() gave up a hold without having
    // started a loop, the count at the end would be 0.
    ScreenWake::hold(kWake); // the practice metronome's loop
    m_player.startLoop(loop());
    m_player.stopLoop();
    EXPECT_TRUE(m_engine->loads().empty());
    EXPECT_EQ(m_engine->startCalls(), 0);
    EXPECT_EQ(m_player.loopPosition(), std::nullopt);
    EXPECT_EQ(ScreenWake::holds(kWake), 1);
}

TEST_F(LoopingClickPlayerTest, PositionIsTheVoicesFrameAsTime)
{
    MetronomeEngine& player = ready();
    player.startLoop(loop());
    const VoiceHandle voice = playing().at(0).handle;
    // The expected times follow from 44'100 frames per second, rounded to the nearest microsecond:
    // 22'050 frames are 500 ms, 1 frame is 22.68 µs and gives 23, and 88'199 frames are
    // 1'999'977.3 µs.
    struct Case {
        std::int64_t frame;
        std::chrono::microseconds expected;
    } const cases[] = {{0, std::chrono::microseconds(0)}, {22'050, std::chrono::milliseconds(500)},
                       {1, std::chrono::microseconds(23)}, {88'199, std::chrono::microseconds(1'999'977)}};
    for (const Case& c : cases) {
        m_engine->seek(voice, c.frame);
        EXPECT_EQ(player.loopPosition(), c.expected) << c.frame;
    }
    m_engine->finish(voice);
    EXPECT_EQ(player.loopPosition(), std::nullopt) << "a voice the engine ended";
}

TEST_F(LoopingClickPlayerTest, EngineErrorsReachStartAndAreSwallowedByStop)
{
    MetronomeEngine& player = ready();
    player.startLoop(loop());
    m_engine->failLoads("out of memory", "metro_loop");
    // startLoop() stops the running loop before it loads the new one, so a failed load leaves
    // silence and no wake hold rather than the old loop.
    EXPECT_THROW(player.startLoop(loop()), PlaybackError);
    EXPECT_TRUE(playing().empty()) << "the old loop was stopped first";
    EXPECT_EQ(ScreenWake::holds(kWake), 0);

    m_engine->failLoads(std::nullopt);
    player.startLoop(loop());
    // The release fails while the loop is being stopped. The player must still drop its voice and
    // its hold, or the screen would stay awake for a loop it no longer has.
    m_engine->failRelease("busy");
    EXPECT_NO_THROW(player.stopLoop());
    EXPECT_EQ(ScreenWake::holds(kWake), 0);
    EXPECT_EQ(player.loopPosition(), std::nullopt);
}

TEST_F(LoopingClickPlayerTest, DisposeFreesEverythingOrSaysWhyNot)
{
    MetronomeEngine& player = ready();
    player.loadSound(ClickSound::tick);
    player.startLoop(loop());
    player.dispose();
    EXPECT_TRUE(playing().empty());
    // Three sources: the normal and accented tick and the bar loop.
    EXPECT_EQ(m_engine->released().size(), 3u);
    EXPECT_EQ(player.loadedSound(), std::nullopt);
    EXPECT_EQ(ScreenWake::holds(kWake), 0);

    ConsoleCapture console;
    // Loads a pair again so that the second dispose() has something to free and meets the failure.
    player.loadSound(ClickSound::clave);
    m_engine->failRelease("device lost");
    player.dispose();
    const QStringList lines = console.taken();
    // The pair has two sources, yet a failing dispose() writes one line and does not throw.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[metronome] dispose error: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("device lost")));
    m_engine->failRelease(std::nullopt);
}
