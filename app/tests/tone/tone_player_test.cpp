// The tone player against a recording fake of the playback engine. The SoundFont engine is the real
// one over the TimGM6mb asset, or one over a missing bank whose ensureStarted answers false.
// Staggers run on a ManualClock installed as the process clock.

#include "services/tone/tone_player.h"

#include "core/assets.h"
#include "core/clock.h"
#include "core/tone/tone_synthesis.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/soundfont/soundfont_tones.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The "[tone]" lines of the debug console written while alive.
class Console : public ConsoleCapture
{
public:
    // Drops lines of other categories, so tests can compare the whole list exactly.
    QStringList taken() const { return ConsoleCapture::taken().filter(QStringLiteral("[tone]")); }
};

// Wraps a QFuture in a task, the form in which the tests hand it to the await helper. The future
// is taken by value and so lives in the coroutine until it finishes.
template<class T>
QCoro::Task<T> awaitFuture(QFuture<T> future)
{
    co_return co_await future;
}

// Runs a task to its end in the background and says when it got there.
QCoro::Task<> track(QCoro::Task<> task, bool& done)
{
    // The flag is set only when the task ends normally; an exception leaves it false. The caller's
    // bool must outlive the coroutine, which holds a reference to it.
    co_await std::move(task);
    done = true;
}

// Runs Qt's events until the condition holds (workers and futures answer through them).
template<class Pred>
bool settle(Pred done)
{
    // The limit of 20 seconds is measured in real time, because the manual clock stands still
    // until a test advances it. On a timeout the result is the condition's last value, so callers
    // assert on it.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class TonePlayerTest : public ::testing::Test
{
protected:
    // Installs the manual clock before the test body makes a player. The destructor takes it out
    // again before the member itself is destroyed, so the process is never left with a dangling
    // clock.
    TonePlayerTest() { Clock::setInstance(&clock); }
    ~TonePlayerTest() override { Clock::setInstance(nullptr); }

    // Shared by all tests in the process and created at first use, so the engine over the real
    // bank is built only once.
    static SoundFontEngine& bank()
    {
        static SoundFontEngine engine(assetPath(QString::fromLatin1(kSoundFontAsset)));
        return engine;
    }
    static SoundFontEngine& noBank()
    {
        static SoundFontEngine engine(QStringLiteral("/nonexistent/bank.sf2"));
        return engine;
    }

    // Names in load order. A load that was made to fail does not appear, which the load failure
    // test relies on.
    std::vector<std::string> loadedNames() const
    {
        std::vector<std::string> names;
        for (const auto& l : engine->loads())
            names.push_back(l.name);
        return names;
    }

    ManualClock clock;
    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
    Console console;
};

TEST_F(TonePlayerTest, ANoteIsRenderedOnceAndPlayedFromTheCache)
{
    TonePlayer player(ToneVoice::guitar, engine, bank());
    await(player.playFreq(440));
    await(player.playFreq(440));
    EXPECT_TRUE(player.isReady());
    EXPECT_EQ(engine->startCalls(), 1);
    EXPECT_EQ(engine->maxActiveVoices(), 32);
    // The cache name carries the voice and the MIDI key: 440 Hz is key 69.
    ASSERT_EQ(loadedNames(), std::vector<std::string>{"sf1_guitar_69"});
    ASSERT_EQ(engine->voices().size(), 2u);
    for (const auto& v : engine->voices()) {
        EXPECT_EQ(v.source, engine->loads()[0].id);
        // No speed is set because 440 Hz falls exactly on the key.
        EXPECT_EQ(v.speed, std::nullopt);
    }
    std::vector<int> note{69};
    // The expected bytes come from rendering the same key directly, with program 25 and no strum,
    // so a wrong program or key in the player would show.
    QFuture<std::optional<std::vector<std::uint8_t>>> direct = renderSfChordWav(bank(), note, 25, 0);
    const std::optional<std::vector<std::uint8_t>> expected = await(awaitFuture(direct));
    ASSERT_TRUE(expected);
    EXPECT_EQ(engine->loads()[0].bytes, *expected) << "not General MIDI program 25 at MIDI 69";
    EXPECT_EQ(player.cachedKeys(), QStringList{QStringLiteral("sf1_guitar_69")});
}

TEST_F(TonePlayerTest, ANoteBetweenKeysIsSpedToItsFrequencyOutsideTheTolerance)
{
    struct Case {
        double hz;
        std::optional<double> speed;
    };
    // Notes near a key reuse its sample at another speed. The ratio 440.2 / 440 = 1.00045 is close
    // enough to play unchanged, while 439.7 / 440 = 0.99932 is not.
    const Case cases[] = {{445.0, 445.0 / 440.0}, {440.2, std::nullopt}, {439.85, std::nullopt}, {439.7, 439.7 / 440.0}, {436.0, 436.0 / 440.0}};
    TonePlayer player(ToneVoice::guitar, engine, bank());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        await(player.playFreq(c.hz));
        const auto& voice = engine->voices().back();
        EXPECT_EQ(engine->nameOf(voice.source), "sf1_guitar_69");
        ASSERT_EQ(voice.speed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_NEAR(*voice.speed, *c.speed, 1e-9);
        }
    }
    EXPECT_NEAR(445.0 / 440.0, 1.0114, 1e-4);
    // All five frequencies round to key 69, so one load serves them all.
    EXPECT_EQ(engine->loads().size(), 1u);
}

TEST_F(TonePlayerTest, WithoutTheSoundFontAChordIsThreeTonesOneStaggerApart)
{
    TonePlayer player(ToneVoice::guitar, engine, noBank());
    bool done = false;
    auto running = track(player.playChord({261.63, 329.63, 392.0}), done);
    // The first tone needs real waiting, since the work behind it may finish on another thread.
    // After that the manual clock sets the pace.
    ASSERT_TRUE(settle([&] { return engine->voices().size() == 1; }));
    EXPECT_EQ(loadedNames(), std::vector<std::string>{"tone_guitar_262.wav"});
    // Steps to either side of each boundary pin the default stagger at 90 ms: the notes start at
    // 0, 90 and 180, and the call ends at 270.
    clock.advance(89);
    EXPECT_EQ(engine->voices().size(), 1u);
    clock.advance(1);
    EXPECT_EQ(engine->voices().size(), 2u);
    clock.advance(90);
    EXPECT_EQ(engine->voices().size(), 3u);
    EXPECT_FALSE(done);
    clock.advance(89);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done) << "the call returns one stagger after the last note";
    EXPECT_EQ(loadedNames(), (std::vector<std::string>{"tone_guitar_262.wav", "tone_guitar_330.wav", "tone_guitar_392.wav"}));
    // The name is rounded to 262, but the tone is synthesised at the exact 261.63 Hz, so no speed
    // correction is needed.
    EXPECT_EQ(engine->loads()[0].bytes, guitarWav(261.63));
    for (const auto& v : engine->voices())
        EXPECT_EQ(v.speed, std::nullopt);
}

TEST_F(TonePlayerTest, AChordStrumsAtMost400MsButTheFallbackWaitsTheWholeStagger)
{
    {
        TonePlayer player(ToneVoice::guitar, engine, bank());
        // The strum is part of the rendered sound, so the chord is one voice and the call returns
        // without the clock moving. The voice given here replaces the player's own guitar.
        await(player.playChord({261.63, 329.63, 392.0}, 600ms, ToneVoice::piano));
        ASSERT_EQ(loadedNames(), std::vector<std::string>{"sf_piano_60_64_67"});
        std::vector<int> notes{60, 64, 67};
        // Program 0 is the piano, and 400 is the strum after capping the 600 ms that were asked
        // for.
        QFuture<std::optional<std::vector<std::uint8_t>>> direct = renderSfChordWav(bank(), notes, 0, 400);
        const std::optional<std::vector<std::uint8_t>> expected = await(awaitFuture(direct));
        ASSERT_TRUE(expected);
        EXPECT_EQ(engine->loads()[0].bytes, *expected) << "not the piano chord strummed over 400 ms";
        await(player.playChord({261.63, 329.63, 392.0}, 600ms, ToneVoice::piano));
        // The repeated chord comes from the cache: still one load, but a second voice.
        EXPECT_EQ(engine->loads().size(), 1u);
        EXPECT_EQ(engine->voices().size(), 2u);
    }
    TonePlayer fallback(ToneVoice::guitar, engine, noBank());
    bool done = false;
    auto running = track(fallback.playChord({440.0, 550.0}, 600ms, ToneVoice::piano), done);
    // The two chords above already account for two voices, so the third is the fallback's first
    // note.
    ASSERT_TRUE(settle([&] { return engine->voices().size() == 3; }));
    EXPECT_EQ(engine->loads().back().bytes, pianoWav(440.0, 1.4));
    clock.advance(599);
    EXPECT_EQ(engine->voices().size(), 3u);
    clock.advance(1);
    EXPECT_EQ(engine->nameOf(engine->voices().back().source), "tone_piano_550.wav");
    // The fallback also waits a full stagger after its last note, so it ends at 1200 ms.
    clock.advance(600);
    EXPECT_TRUE(done);
}

TEST_F(TonePlayerTest, AnEngineThatCannotStartLeavesEveryCallSilent)
{
    engine->failStart("no output device");
    TonePlayer player(ToneVoice::guitar, engine, noBank());
    await(player.playFreq(440));
    await(player.playChord({440.0, 550.0}));
    EXPECT_FALSE(player.isReady());
    EXPECT_TRUE(engine->loads().empty());
    EXPECT_TRUE(engine->voices().empty());
    // One line per call: a failed start is not remembered as final but tried and reported again by
    // the next call.
    EXPECT_EQ(console.taken(), QStringList(2, QStringLiteral("[tone] init failed: no output device")));
    await(player.dispose());
    EXPECT_TRUE(engine->released().empty());
}

TEST_F(TonePlayerTest, EmptyChordsAndAVoiceLimitThatFailsChangeNothing)
{
    // The voice limit is optional: when setting it fails, the player still becomes ready, plays
    // and prints nothing.
    engine->failMaxVoices("refused");
    TonePlayer player(ToneVoice::ukulele, engine, noBank());
    await(player.playChord({}));
    EXPECT_EQ(engine->startCalls(), 0) << "an empty chord starts nothing";
    await(player.playFreq(392.0));
    EXPECT_TRUE(player.isReady());
    EXPECT_EQ(loadedNames(), std::vector<std::string>{"tone_ukulele_392.wav"});
    EXPECT_EQ(engine->voices().size(), 1u);
    EXPECT_TRUE(console.taken().isEmpty());
}

TEST_F(TonePlayerTest, LoadFailuresAreReportedAndRetriedAtTheNextCall)
{
    // Fails only the SoundFont loads, so the synthesised tone can still take over within the same
    // call.
    engine->failLoads("the engine refused it", "sf1_");
    TonePlayer player(ToneVoice::guitar, engine, bank());
    await(player.playFreq(440));
    EXPECT_EQ(console.taken(), QStringList{QStringLiteral("[tone] sf load failed: the engine refused it")});
    EXPECT_EQ(loadedNames(), std::vector<std::string>{"tone_guitar_440.wav"}) << "the synthesised tone plays instead";
    EXPECT_EQ(engine->voices().size(), 1u);

    engine->failLoads("no room", "tone_");
    TonePlayer synthOnly(ToneVoice::banjo, engine, noBank());
    await(synthOnly.playFreq(330));
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[tone] load failed: no room")));
    EXPECT_EQ(engine->voices().size(), 1u);
    // Lifting the fault is enough for the same player to succeed, since the failed load left
    // nothing in the cache.
    engine->failLoads(std::nullopt);
    await(synthOnly.playFreq(330));
    EXPECT_EQ(engine->nameOf(engine->voices().back().source), "tone_banjo_330.wav");
}

TEST_F(TonePlayerTest, DisposeReleasesTheCacheAndStopsAtTheFirstError)
{
    TonePlayer untouched(ToneVoice::guitar, engine, noBank());
    await(untouched.dispose());
    EXPECT_TRUE(engine->released().empty());

    TonePlayer player(ToneVoice::guitar, engine, noBank());
    await(player.playFreq(440));
    await(player.playFreq(440.3)); // rounds to the same synthesised tone
    await(player.playFreq(330));
    // Two entries for three notes, listed by name and not by load order: 440 was loaded before
    // 330.
    EXPECT_EQ(player.cachedKeys(), (QStringList{QStringLiteral("tone_guitar_330.wav"), QStringLiteral("tone_guitar_440.wav")}));
    EXPECT_EQ(engine->voices().size(), 3u);
    await(player.dispose());
    EXPECT_EQ(engine->released().size(), 2u);
    EXPECT_TRUE(player.cachedKeys().isEmpty());

    TonePlayer failing(ToneVoice::guitar, engine, noBank());
    await(failing.playFreq(220));
    await(failing.playFreq(110));
    // Two sounds are cached, yet only one error is printed, because releasing stops at the first
    // failure. The cache is emptied all the same.
    engine->failRelease("busy");
    await(failing.dispose());
    EXPECT_EQ(console.taken(), QStringList{QStringLiteral("[tone] dispose error: busy")});
    EXPECT_TRUE(failing.cachedKeys().isEmpty());
}

TEST(ToneVoice, NamesAndProgramsFollowTheVoiceTable)
{
    // Programs count from 0, as MIDI sends them, so the piano at 0 is number 1 in lists that count
    // from 1.
    const std::tuple<ToneVoice, const char*, int> cases[] = {
        {ToneVoice::guitar, "ToneVoice.guitar", 25}, {ToneVoice::piano, "ToneVoice.piano", 0},
        {ToneVoice::ukulele, "ToneVoice.ukulele", 24}, {ToneVoice::mandolin, "ToneVoice.mandolin", 26},
        {ToneVoice::banjo, "ToneVoice.banjo", 105},
    };
    for (const auto& [voice, text, program] : cases) {
        EXPECT_EQ(toString(voice), QString::fromLatin1(text));
        EXPECT_EQ(generalMidiProgram(voice), program);
    }
}

} // namespace
