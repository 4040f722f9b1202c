/*
 * Checks how the loop preview turns a state into sound: it asks the renderer for a mix, loads the
 * result into the engine under a new name and plays it looping. The scripted renderer records each
 * request and holds its answer until a test gives it, so tests can put a stop, a newer change or
 * the closing of the page in the middle of a render. The fake engine then shows what was loaded,
 * played, stopped and released.
 */
#include "features/tools/screens/loop_lab_state.h"
#include "features/tools/screens/loop_preview.h"
#include "platform/playback/fake_playback_engine.h"
#include "scripted_loop_renderer.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The preview is held by pointer so that a test can destroy it during a render. It is declared
// after the engine and renderer it was given, so it is also destroyed before them.
class LoopPreviewTest : public ::testing::Test
{
protected:
    LoopPreviewTest() { state.addFirstPresetBar(); }

    QStringList loadedNames() const
    {
        QStringList out;
        for (const auto& load : engine.loads())
            out.append(QString::fromStdString(load.name));
        return out;
    }

    FakePlaybackEngine engine;
    ScriptedLoopRenderer renderer;
    std::unique_ptr<LoopPreview> preview = std::make_unique<LoopPreview>(engine, renderer);
    LoopLabState state;
};

// Each call sends its request straight away, so three are waiting before any answer. The first two
// answers are out of date: they load nothing and leave the preview busy. The one sound loaded is
// number 1, so dropped renders use up no name.
TEST_F(LoopPreviewTest, OnlyTheNewestOfQuickChangesIsHeard)
{
    QCoro::Task<> first = preview->playOrRefresh(state);
    state.bpm = 100;
    QCoro::Task<> second = preview->playOrRefresh(state);
    state.bpm = 110;
    QCoro::Task<> third = preview->playOrRefresh(state);
    ASSERT_EQ(renderer.calls.size(), 3u);
    EXPECT_EQ(renderer.calls[2].songPreview->bpm, 110);

    renderer.answer(0);
    renderer.answer(1);
    await(std::move(first));
    await(std::move(second));
    EXPECT_TRUE(preview->busy());
    EXPECT_TRUE(engine.loads().empty());

    renderer.answer(2, ScriptedLoopRenderer::wav(3));
    await(std::move(third));
    EXPECT_FALSE(preview->busy());
    EXPECT_TRUE(preview->playing());
    ASSERT_EQ(loadedNames(), QStringList{QStringLiteral("loop_lab_1.wav")});
    EXPECT_EQ(engine.loads()[0].bytes, ScriptedLoopRenderer::wav(3));
    ASSERT_EQ(engine.voices().size(), 1u);
    EXPECT_TRUE(engine.voices()[0].looping);
}

// Stopping ends the busy state at once, without waiting for the renderer. The answer that arrives
// later must not start a voice.
TEST_F(LoopPreviewTest, StopWhileMixingKeepsTheLoopSilent)
{
    QCoro::Task<> play = preview->playOrRefresh(state);
    EXPECT_TRUE(preview->busy());
    preview->stop();
    EXPECT_FALSE(preview->busy());
    renderer.answer(0);
    await(std::move(play));
    EXPECT_TRUE(engine.voices().empty());
    EXPECT_FALSE(preview->playing());
    EXPECT_FALSE(preview->busy());
}

TEST_F(LoopPreviewTest, ClosingLeavesNoSoundLoaded)
{
    renderer.answerAtOnce = true;
    await(preview->playOrRefresh(state));
    ASSERT_TRUE(preview->playing());
    renderer.answerAtOnce = false;
    QCoro::Task<> refresh = preview->playOrRefresh(state);
    // The preview goes away while its second render is still waiting. The answer then has to end
    // the task without loading anything, and the first sound must already be stopped and released.
    preview.reset();
    renderer.answer(1);
    await(std::move(refresh));
    EXPECT_EQ(engine.loads().size(), 1u);
    EXPECT_EQ(engine.released(), std::vector<SourceId>{engine.loads()[0].id});
    EXPECT_TRUE(engine.voices()[0].stopped);
}

// The number in the name goes up before the outcome of the load is known. The failed load used 1,
// so the next takes 2 and no longer matches the name the engine refuses.
TEST_F(LoopPreviewTest, EveryLoadTakesANewNameEvenAfterAFailure)
{
    renderer.answerAtOnce = true;
    engine.failLoads(std::string("device gone"), "loop_lab_1");
    ConsoleCapture console;
    await(preview->playOrRefresh(state));
    EXPECT_FALSE(preview->busy());
    EXPECT_FALSE(preview->playing());
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[looplab] playback failed: device gone")));
    await(preview->playOrRefresh(state));
    EXPECT_EQ(preview->loadCount(), 2);
    EXPECT_EQ(loadedNames().last(), QStringLiteral("loop_lab_2.wav"));
    EXPECT_TRUE(preview->playing());
}

// The sound font is tried first with the whole song, then the preview falls back to a synthesised
// loop. That loop uses just the chord line: 3 drum bars against 4 chords make 12 bars, and the
// Chorus section is left out. The pad is off, so its chord list is empty.
TEST_F(LoopPreviewTest, WithoutSoundFontTheChordLineLoopIsSynthesised)
{
    renderer.noSoundFont = true;
    state.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("D G C")});
    state.padOn = false;
    state.seq.push_back(state.seq[0]);
    state.seq.push_back(state.seq[0]);
    QCoro::Task<> play = preview->playOrRefresh(state);
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[0].kind, QStringLiteral("sfSongPreview"));
    EXPECT_EQ(renderer.calls[0].songPreview->sections.size(), 2u);
    const LoopPreviewJob& job = *renderer.calls[1].job;
    EXPECT_EQ(job.bars, 12); // 3 drum bars against the chord line's 4 chords
    EXPECT_EQ(job.bassChords, (std::vector<std::string>{"Am", "F", "C", "G"}));
    EXPECT_TRUE(job.padChords.empty());
    EXPECT_EQ(job.drumStyle, 0);
    EXPECT_DOUBLE_EQ(job.bassVol, 0.9);
    // Call 0 was the sound font attempt, which ends by itself here, so the answer goes to call 1.
    renderer.answer(1);
    await(std::move(play));
    EXPECT_TRUE(preview->playing());
}

// With no playable chord the drum preview is used in place of the song preview, one bar long.
// Switching the drums off leaves nothing to play, so the refresh stops the voice and asks for no
// new render.
TEST_F(LoopPreviewTest, DrumsAloneUseTheDrumPreviewAndStopWhenSwitchedOff)
{
    renderer.answerAtOnce = true;
    state.setChordsText(QStringLiteral("x y"));
    await(preview->playOrRefresh(state));
    ASSERT_EQ(renderer.calls[0].kind, QStringLiteral("sfPreview"));
    EXPECT_EQ(renderer.calls[0].preview->bars, 1);
    ASSERT_TRUE(preview->playing());
    state.drumsOn = false;
    await(preview->playOrRefresh(state));
    EXPECT_FALSE(preview->playing());
    EXPECT_TRUE(engine.voices()[0].stopped);
    EXPECT_EQ(renderer.calls.size(), 1u);
}

// The failure is given to the fallback render, call 1. It must end the busy state, or the page
// would show mixing for ever.
TEST_F(LoopPreviewTest, AFailedSynthesisedRenderEndsMixing)
{
    renderer.noSoundFont = true;
    QCoro::Task<> play = preview->playOrRefresh(state);
    renderer.fail(1);
    await(std::move(play));
    EXPECT_FALSE(preview->busy());
    EXPECT_FALSE(preview->playing());
}

// A change while the loop is playing starts a new render with the new kit. Afterwards the old
// voice is stopped and its sound released, while the newest voice keeps running.
TEST_F(LoopPreviewTest, ARefreshSwapsTheLoopAndReleasesTheOldSound)
{
    renderer.answerAtOnce = true;
    await(preview->playOrRefresh(state));
    state.kit = 25;
    preview->tweaked(state);
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[1].songPreview->drumKit, 25);
    // The refresh runs on its own; the next request waits behind it on the event loop.
    await(preview->playOrRefresh(state));
    EXPECT_EQ(engine.voices().front().stopped, true);
    EXPECT_FALSE(engine.voices().back().stopped);
    EXPECT_FALSE(engine.released().empty());
    EXPECT_EQ(engine.released().front(), engine.loads().front().id);
}

} // namespace
