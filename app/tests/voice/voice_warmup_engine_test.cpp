/*
 * Checks what the warm-up engine asks of the playback engine, using a fake that records loads,
 * voices and releases instead of making sound. Sounds are loaded once and kept, playing starts a
 * voice on a loaded sound, and stopping fades that voice before it ends. Playing needs both a
 * running playback engine, which init provides, and a sound prepared beforehand; without either
 * the call starts nothing. Voices are checked by index, in the order in which they were started.
 */
#include "core/soundfont/soundfont_engine.h"
#include "features/voice/voice_warmup_engine.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Over a missing SoundFont, so every note is the synthesised piano.
class VoiceWarmupEngineTest : public ::testing::Test
{
protected:
    std::vector<std::string> loadedNames() const
    {
        std::vector<std::string> names;
        for (const auto& load : playback->loads())
            names.push_back(load.name);
        return names;
    }
    // The checked access throws on a voice that was never started, which fails the test instead of
    // reading past the list.
    const FakePlaybackEngine::Voice& voice(std::size_t i) const { return playback->voices().at(i); }
    // A release fades to silence in 70 ms and stops the voice at 85 ms, so the stop comes 15 ms
    // after the fade has ended and cuts off nothing audible.
    static void expectReleased(const FakePlaybackEngine::Voice& v)
    {
        EXPECT_EQ(v.fadeTarget, 0.0f);
        EXPECT_DOUBLE_EQ(v.fadeSeconds, 0.070);
        EXPECT_EQ(v.stopAfter, 0.085);
    }
    // Fade and stop are optional values, and a voice that nobody has released has neither.
    static void expectSounding(const FakePlaybackEngine::Voice& v)
    {
        EXPECT_FALSE(v.fadeTarget);
        EXPECT_FALSE(v.stopAfter);
    }

    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    SoundFontEngine soundFont{QStringLiteral("/nonexistent/none.sf2")};
    // Declared last, so it is destroyed before the sound font it was given.
    VoiceWarmupEngine engine{playback, soundFont};
};

TEST_F(VoiceWarmupEngineTest, PreparesClickAndEachNoteOnce)
{
    await(engine.init());
    // A second init must not load the click again; the list of names below would show it twice.
    await(engine.init());
    EXPECT_TRUE(playback->isRunning());
    await(engine.preloadNotes({60, 62}));
    // Overlaps the first set on purpose: of the three notes only 64 is new and may be loaded.
    await(engine.preloadNotes({60, 62, 64}));
    EXPECT_EQ(loadedNames(), (std::vector<std::string>{"vw_click.wav", "vw_piano_60.wav", "vw_piano_62.wav",
                                 "vw_piano_64.wav"}));
    // 1.6 s of 44.1 kHz 16-bit mono behind the 44-byte header.
    for (std::size_t i = 1; i < playback->loads().size(); ++i)
        EXPECT_EQ(playback->loads()[i].bytes.size(), 141'164u) << playback->loads()[i].name;
}

TEST_F(VoiceWarmupEngineTest, GuideNotesJoinAndUnknownNotesLeaveTheSoundingOne)
{
    await(engine.init());
    await(engine.preloadNotes({60, 62}));
    engine.playNote(60);
    ASSERT_EQ(playback->voices().size(), 1u);
    EXPECT_EQ(voice(0).volume, 1.0f);
    // Note 99 was never prepared. The call must neither start a voice nor release the one that is
    // sounding.
    engine.playNote(99);
    ASSERT_EQ(playback->voices().size(), 1u);
    expectSounding(voice(0));
    engine.playNote(62);
    ASSERT_EQ(playback->voices().size(), 2u);
    EXPECT_EQ(playback->nameOf(voice(1).source), "vw_piano_62.wav");
    expectReleased(voice(0));
    expectSounding(voice(1));
    engine.stopNote();
    expectReleased(voice(1));
}

TEST_F(VoiceWarmupEngineTest, ChordsReplaceEachOther)
{
    await(engine.init());
    await(engine.preloadNotes({48, 52, 55}));
    // Note 70 was not prepared, so the chord sounds with the three notes it has.
    engine.playChord({48, 52, 55, 70}, 0.4);
    ASSERT_EQ(playback->voices().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(voice(i).volume, 0.4f);
    // An empty chord starts nothing but still releases the chord before it.
    engine.playChord({});
    EXPECT_EQ(playback->voices().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        expectReleased(voice(i));
    engine.playChord({48});
    ASSERT_EQ(playback->voices().size(), 4u);
    // 0.5 is the volume of a chord played without one.
    EXPECT_FLOAT_EQ(voice(3).volume, 0.5f);
    engine.playNote(52);
    // Voice 3 is the chord and voice 4 the guide note; stopAll has to reach both kinds.
    engine.stopAll();
    expectReleased(voice(3));
    expectReleased(voice(4));
}

TEST_F(VoiceWarmupEngineTest, NothingStartsBeforeThePlaybackEngineRuns)
{
    // Notes can be prepared before init, but the three calls below start no voice until the
    // playback engine runs.
    await(engine.preloadNotes({60}));
    engine.playNote(60);
    engine.playChord({60});
    engine.click();
    EXPECT_TRUE(playback->voices().empty());
    await(engine.init());
    engine.click();
    ASSERT_EQ(playback->voices().size(), 1u);
    // The click is voice 0, so the earlier calls were dropped and not kept for later.
    EXPECT_EQ(playback->nameOf(voice(0).source), "vw_click.wav");
}

TEST_F(VoiceWarmupEngineTest, DisposeFreesEverySoundAndLogsReleaseErrors)
{
    await(engine.init());
    await(engine.preloadNotes({60, 64}));
    engine.playNote(60);
    await(engine.dispose());
    // Three sounds: the click and the two notes.
    EXPECT_EQ(playback->released().size(), 3u);
    EXPECT_FALSE(engine.hasNote(60));
    expectReleased(voice(0));

    // The engine can prepare notes again after dispose, which gives the second dispose something
    // whose release fails. The error is logged, and the note is forgotten all the same.
    playback->failRelease("device gone");
    await(engine.preloadNotes({60}));
    ConsoleCapture console;
    await(engine.dispose());
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[voice] dispose source error: device gone")));
    EXPECT_FALSE(engine.hasNote(60));
}

} // namespace
