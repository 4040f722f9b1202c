// The fallback metronome on the audio rig (tools/audio-rig): its looped bar played by the shared
// playback engine into the null sink and recorded from the sink's monitor. Every click must land
// on its frame of the 120 BPM grid, counted from the first recorded click (the capture is not
// sample-locked to the output), with the accent on each bar start; a stop silences it.

#include "features/metronome/fallback_metronome_engine.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/heard_clicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
// The grid's tolerance: 1 ms.
constexpr std::int64_t kTolerance = 44;

} // namespace

TEST(FallbackMetronomeRig, ClicksLandOnTheGridWithAccentedBarStartsAndStopSilencesThem)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);

    rigtest::HeardClicks heard;
    for (rigtest::RigAttempts attempts(5);;) {
        FallbackMetronomeEngine engine;
        MetronomeEngineConfig config;
        config.bpm = 120;
        heard = {};
        rigtest::hearClicks(heard, *context, 8.0, kBeat, kTolerance, [&] { await(engine.start(config)); },
                            [&] { await(engine.stop()); });
        await(engine.dispose());
        if (HasFatalFailure())
            return;
        // 8 s at 120 BPM less the output's start-up.
        const bool held = heard.onsets.size() >= 14 && heard.onsets.size() <= 17 && heard.grid.holds()
            && heard.accentsHold(0) && heard.afterStop <= 1 && heard.tailSilent();
        if (!attempts.again(held, heard.disturbance, "the fallback engine's clicks")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }

    const std::vector<rigtest::ClickOnset>& onsets = heard.onsets;
    ASSERT_GE(onsets.size(), 14u);
    EXPECT_LE(onsets.size(), 17u);
    const std::int64_t worst = rigtest::expectOnGrid(heard, kTolerance, 0);
    std::cout << "fallback engine: " << onsets.size() << " clicks, the first "
              << onsets[0].frame - static_cast<std::int64_t>(heard.startAt)
              << " frames after the start; worst onset deviation " << worst << " frames (" << worst * 1000.0 / kRate
              << " ms); accent on every bar start: " << (heard.accentsHold(0) ? "yes" : "no") << '\n';
    rigtest::expectSilenceAfterStop(heard);
}
