// The warm-up sound engine on the audio rig (tools/audio-rig): the shared playback engine plays
// into the null sink, recorded from its monitor. A guide note is heard at its pitch and stops when
// told; the click is a short burst.

#include "features/voice/voice_warmup_engine.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

using namespace std::chrono_literals;

namespace {

using rigtest::kRigRate;
using rigtest::magnitude;
constexpr int kRate = kRigRate;

std::optional<std::size_t> firstSound(const std::vector<float>& mono, std::size_t from, float level)
{
    return rigtest::firstSound(mono, from, mono.size(), level);
}

class WarmupEngineRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A text other than the empty one ends SetUp with a fatal failure, and gtest then skips
        // the test body, so nothing is played into a tape that is not recording.
        ASSERT_EQ(rigtest::recordTheRig(context, tape, stream), "");
    }
    std::vector<float> recordFor(double seconds)
    {
        EXPECT_TRUE(rigtest::recordMore(tape, seconds, 60s));
        return tape.left(tape.recorded());
    }

    // Members are destroyed in reverse order: the stream goes first, then the tape, then the
    // context.
    std::unique_ptr<audio_io::Context> context;
    rigtest::Tape tape{30.0, kRate};
    std::unique_ptr<audio_io::Stream> stream;
};

TEST_F(WarmupEngineRig, GuideNoteIsInTuneAndStopsAndTheClickIsShort)
{
    VoiceWarmupEngine engine;
    await(engine.init());
    await(engine.preloadNotes({69}));

    // Positions are sample counts on the tape, taken before each engine call so that the search
    // for the sound cannot start behind it.
    const std::size_t noteAt = tape.recorded();
    engine.playNote(69);
    recordFor(0.8);
    const std::size_t stopAt = tape.recorded();
    engine.stopNote();
    std::vector<float> mono = recordFor(0.6);
    const auto onset = firstSound(mono, noteAt, 0.01f);
    ASSERT_TRUE(onset) << "the note was not heard";
    // The first tenth of a second after the onset is left out and the next half second measured.
    // That ends 0.6 s after the onset, inside the 0.8 s recorded before the stop if the note is
    // heard within 0.2 s.
    const std::size_t from = *onset + kRate / 10, to = from + kRate / 2;
    double best = 0, bestCents = 0;
    // The pitch is found by trial: 121 frequencies, one cent apart around 440 Hz, and the one with
    // the greatest magnitude wins.
    for (double cents = -60; cents <= 60; cents += 1) {
        const double m = magnitude(mono, from, to, 440.0 * std::pow(2.0, cents / 1200));
        if (m > best) {
            best = m;
            bestCents = cents;
        }
    }
    std::cout << "A4 heard " << bestCents << " cents off\n";
    // 1 % of the frequency is about 17 cents.
    EXPECT_LE(std::fabs(bestCents), 17.0);
    // A quarter of a second is left for the release to fade and for sound still on its way to the
    // tape.
    EXPECT_LT(rigtest::peak(mono, stopAt + kRate / 4, mono.size()), 0.001f) << "the note goes on after stopNote";

    const std::size_t clickAt = tape.recorded();
    engine.click();
    mono = recordFor(0.8);
    const auto click = firstSound(mono, clickAt, 0.01f);
    ASSERT_TRUE(click) << "the click was not heard";
    EXPECT_LT(rigtest::peak(mono, *click + kRate / 5, mono.size()), 0.001f) << "the click is not a short burst";
    await(engine.dispose());
}

} // namespace
