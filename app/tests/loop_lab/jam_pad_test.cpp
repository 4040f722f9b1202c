/*
 * Checks the jam pad's calculations and its player without a page. The first tests follow a plan
 * from strum positions and chord voicings through note lists and sample counts to a WAV whose
 * overhanging sound is folded back onto its start, and they map play time to a chord slot. The
 * player tests hold renders back behind promises, so that stops, restarts and late answers happen
 * in a chosen order, and then ask the fake engine which loop was loaded.
 */
#include "core/audio/wav_format.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/jam_pad_model.h"
#include "features/tools/screens/jam_pad_player.h"
#include "features/tools/screens/jam_pad_renders.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

namespace {

// In the half feel the second strum falls on beat index (beats + 1) / 2 in whole numbers: 3 beats
// give 2 and 7 give 4, so an odd bar has its longer part first. The first hit has full strength,
// later ones 0.45 or 0.4.
TEST(JamPadModel, HitsFollowTheFeelAndTheMeter)
{
    using H = std::vector<JamHit>;
    const struct {
        JamStrum strum;
        int beats;
        H hits;
    } cases[] = {
        {JamStrum::one, 4, H{{0, 1.0}}},
        {JamStrum::half, 2, H{{0, 1.0}, {1, 0.45}}},
        {JamStrum::half, 3, H{{0, 1.0}, {2, 0.45}}},
        {JamStrum::half, 4, H{{0, 1.0}, {2, 0.45}}},
        {JamStrum::half, 6, H{{0, 1.0}, {3, 0.45}}},
        {JamStrum::half, 7, H{{0, 1.0}, {4, 0.45}}},
        {JamStrum::every, 3, H{{0, 1.0}, {1, 0.4}, {2, 0.4}}},
        {JamStrum::every, 2, H{{0, 1.0}, {1, 0.4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jamHits(c.strum, c.beats), c.hits) << int(c.strum) << " " << c.beats;
}

TEST(JamPadModel, DefaultSlotsVoiceTheKeyOfC)
{
    // A slot is an id and a degree counted from 0, so these are C, G, Am and F. A voicing is the
    // root as bass note, then the triad from an octave above it: 36 and then 48, 52, 55 for C.
    const QList<JamSlot> chordSlots{{0, 0}, {1, 4}, {2, 5}, {3, 3}};
    const JamLoopPlan recipe = jamLoopPlan(QStringLiteral("C"), chordSlots, 90.0, 4, 1, JamStrum::half);
    EXPECT_EQ(recipe.voicings, (std::vector<std::vector<int>>{{36, 48, 52, 55}, {43, 55, 59, 62}, {45, 57, 60, 64},
                                 {41, 53, 57, 60}}));
    EXPECT_EQ(jamChordNames(QStringLiteral("Eb"), chordSlots), (QStringList{"Eb", "Bb", "Cm", "Ab"}));
    EXPECT_EQ(jamKeyPitchClass(QStringLiteral("Eb")), 3);
}

TEST(JamPadRender, TheDefaultLoopIsOneStrumPairPerBar)
{
    const QList<JamSlot> chordSlots{{0, 0}, {1, 4}, {2, 5}, {3, 3}};
    const SfRenderJob job = jamSfRenderJob(jamLoopPlan(QStringLiteral("C"), chordSlots, 90.0, 4, 1, JamStrum::half));
    // A 4/4 bar at 90 BPM lasts 60 / 90 × 4 = 2.667 s, or 117,600 frames at 44,100 Hz, and four
    // bars make 470,400. The tail is half a second.
    EXPECT_EQ(job.frames, 470'400);
    EXPECT_EQ(job.tail, 22'050);
    EXPECT_EQ(job.programs, (std::map<int, int>{{0, 0}}));
    // Four slots with two strums of four notes each.
    ASSERT_EQ(job.notes.size(), 32u);
    EXPECT_EQ(job.notes[0], (SfNote{0, 36, 92, 0, 117'600}));
    // The notes of a strum are spread out: the second one starts 529 frames, about 12 ms, after
    // the bass.
    EXPECT_EQ(job.notes[1], (SfNote{0, 48, 92, 529, 117'600}));
    // The second strum starts half a bar in, and its strength of 0.45 takes velocity 92 to 41.4,
    // stored as 41. It still lasts a whole bar and so rings into the next slot.
    EXPECT_EQ(job.notes[4], (SfNote{0, 36, 41, 58'800, 117'600}));
    EXPECT_EQ(job.notes[8].start, 117'600); // the second slot's first strum
    EXPECT_EQ(job.notes[8].key, 43);

    // Every beat in 3/4 at 40 BPM: quiet strums clamp to 37, notes never ring past 3 s.
    const SfRenderJob slow = jamSfRenderJob(jamLoopPlan(QStringLiteral("C"), {{0, 0}}, 40.0, 3, 2, JamStrum::every));
    // Index 4 is the bass note of the second strum, since a strum has four notes.
    EXPECT_EQ(slow.notes[4].velocity, 37);
    // A beat at 40 BPM is 1.5 s or 66,150 frames, so the two bars last 9 s, while a note ends
    // after 132,300 frames.
    EXPECT_EQ(slow.notes[0].length, 132'300);
    EXPECT_EQ(slow.frames, 66'150 * 3 * 2);
}

TEST(JamPadRender, TheRingPastTheEndIsFoldedOntoTheStart)
{
    const std::vector<std::int16_t> samples{1, 2, 3, 4, 32'000, 6, 7};
    // The loop is 4 samples long, so samples 4 to 6 are added to 0 to 2: 1 + 32,000, 2 + 6 and 3 +
    // 7. Sample 3 gets nothing added and stays 4.
    const auto wav = jamFoldedWav(samples, 4);
    const auto pcm = std::vector<std::uint8_t>(wav.end() - 8, wav.end());
    // Puts a 16-bit sample together from its two bytes, low byte first, as WAV stores them.
    const auto at = [&](int i) { return std::int16_t(pcm[std::size_t(2 * i)] | (pcm[std::size_t(2 * i + 1)] << 8)); };
    EXPECT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(at(0), 32'001);
    EXPECT_EQ(at(1), 8);
    EXPECT_EQ(at(2), 10);
    EXPECT_EQ(at(3), 4);
    // 30,000 + 30,000 does not fit into 16 bits, so the sum is held at 32,767 instead of wrapping
    // to a negative value.
    const auto clamped = jamFoldedWav({30'000, 0, 30'000}, 2);
    EXPECT_EQ(std::int16_t(clamped[44] | (clamped[45] << 8)), 32'767);
}

TEST(JamPadRender, TheBuiltInLoopIsExactlyTheLoopLongAndWrapsItsRing)
{
    // 200 BPM in 2/4: a bar is 0.6 s, every note 1.2 s, so the last strum rings over the start.
    JamLoopPlan recipe = jamLoopPlan(QStringLiteral("C"), {{0, 0}, {1, 4}}, 200.0, 2, 1, JamStrum::one);
    const std::int64_t T = jamLoopSamples(recipe);
    EXPECT_EQ(T, 13'230 * 2 * 2);
    const auto wav = renderJamLoop(recipe);
    ASSERT_EQ(wav.size(), 44u + std::size_t(T) * 2);
    // Just before the second chord the first chord is still ringing; just before the loop ends
    // the start of the loop carries the second chord's tail on top of the first strum.
    recipe.voicings.pop_back();
    // An empty voicing keeps the second slot, and with it the loop length, but makes it silent.
    // Differences between the two files therefore come from the second chord alone.
    recipe.voicings.push_back({});
    const auto firstOnly = renderJamLoop(recipe);
    std::int64_t differ = 0;
    // These 2,000 bytes are 1,000 samples at the very start of the first slot. The second chord
    // can only get there by its ring being folded over the loop end.
    for (std::size_t i = 44; i < 44 + 2000; ++i)
        differ += wav[i] != firstOnly[i];
    EXPECT_GT(differ, 100);
}

TEST(JamPadModel, PlayheadFollowsChordsAndWraps)
{
    // At 90 BPM a 4/4 bar lasts 2,666.7 ms, so 2,666 is still slot 0 and 2,667 is slot 1, while
    // 10,667 is just past four bars and wraps to 0. With two bars a chord lasts 5,333.3 ms.
    // Without slots the answer is -1.
    const struct {
        std::int64_t ms;
        double bpm;
        int beats, bars, chordSlots, index;
    } cases[] = {
        {0, 90, 4, 1, 4, 0}, {2'666, 90, 4, 1, 4, 0}, {2'667, 90, 4, 1, 4, 1}, {10'667, 90, 4, 1, 4, 0},
        {5'000, 90, 4, 2, 4, 0}, {5'334, 90, 4, 2, 4, 1}, {99'999, 90, 4, 1, 1, 0}, {10, 90, 4, 1, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jamPlayheadSlot(c.ms, c.bpm, c.beats, c.bars, c.chordSlots), c.index) << c.ms;
}

// Renders answer when the test says; the SoundFont answers none.
class HeldJamRenderer final : public JamLoopRenderer
{
public:
    // Kept in order of request, so pending[i] belongs to recipes[i].
    std::vector<std::shared_ptr<QPromise<QByteArray>>> pending;
    std::vector<JamLoopPlan> recipes;

    QCoro::Task<std::optional<QByteArray>> soundFont(JamLoopPlan) override { co_return std::nullopt; }
    QFuture<QByteArray> builtIn(JamLoopPlan recipe) override
    {
        recipes.push_back(recipe);
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
    // Completes render i with a loop whose last byte is the marker, so that the loaded bytes tell
    // which render was used. The renders can be answered in a different order than they were asked
    // for.
    void answer(std::size_t i, char marker)
    {
        QByteArray wav(46, '\0');
        wav.replace(0, 4, "RIFF");
        wav[45] = marker;
        pending.at(i)->addResult(wav);
        pending.at(i)->finish();
    }
};

class JamPadPlayerTest : public ::testing::Test
{
protected:
    JamPadPlayerTest()
    {
        engine->start(PlaybackConfig{});
        auto held = std::make_unique<HeldJamRenderer>();
        renderer = held.get();
        player = std::make_unique<JamPadPlayer>(std::make_unique<MetronomeEngine>(engine), std::move(held));
    }

    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
    // Owned by the player and valid only as long as the player lives.
    HeldJamRenderer* renderer = nullptr;
    std::unique_ptr<JamPadPlayer> player;
};

TEST_F(JamPadPlayerTest, StoppingWhilePreparingStartsNothing)
{
    // The coroutine runs at once up to the held render, so the player is already preparing when
    // toggle returns.
    QCoro::Task<> start = player->toggle();
    ASSERT_TRUE(player->preparing());
    // A second toggle while preparing cancels the start. The first coroutine is still waiting and
    // must notice this when its render arrives.
    await(player->toggle());
    ASSERT_EQ(renderer->pending.size(), 1u);
    renderer->answer(0, 1);
    await(std::move(start));
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->preparing());
    EXPECT_TRUE(engine->voices().empty());
}

TEST_F(JamPadPlayerTest, OnlyTheLastOfQuickChangesIsLooped)
{
    QCoro::Task<> start = player->toggle();
    player->bpm = 120;
    QCoro::Task<> second = player->restart();
    player->beats = 3;
    QCoro::Task<> third = player->restart();
    ASSERT_EQ(renderer->pending.size(), 3u);
    EXPECT_EQ(renderer->recipes[2].beats, 3);
    // The newest render is answered first and the two outdated ones after it. Their coroutines
    // still run to the end, but they must neither load a loop nor disturb the one that is playing.
    renderer->answer(2, 3);
    await(std::move(third));
    renderer->answer(0, 1);
    renderer->answer(1, 2);
    await(std::move(start));
    await(std::move(second));
    ASSERT_EQ(engine->loads().size(), 1u);
    EXPECT_EQ(engine->loads()[0].bytes.back(), 3);
    EXPECT_FALSE(player->preparing());
    EXPECT_TRUE(player->playing());
}

} // namespace
