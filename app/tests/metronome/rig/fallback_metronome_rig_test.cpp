// The fallback metronome on the audio rig (tools/audio-rig): its looped bar played by the shared
// playback engine into the null sink and recorded from the sink's monitor. Every click must land
// on its frame of the 120 BPM grid, counted from the first recorded click (the capture is not
// sample-locked to the output), with the accent on each bar start; a stop silences it.

#include "features/metronome/fallback_metronome_engine.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/onset_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
// The grid's tolerance: 1 ms.
constexpr std::int64_t kTolerance = 44;

std::vector<float> clickOf(bool accent)
{
    const std::vector<double> click = clickSamples(soundIndex(ClickSound::woodblock), accent);
    return {click.begin(), click.end()};
}

std::vector<rigtest::ClickOnset> onsetsIn(const std::vector<float>& mono, std::size_t from, std::size_t to)
{
    return rigtest::findClickOnsets(mono, from, to, clickOf(false), clickOf(true), kRate);
}

} // namespace

TEST(FallbackMetronomeRig, ClicksLandOnTheGridWithAccentedBarStartsAndStopSilencesThem)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);

    rigtest::Tape tape(16.0, kRate);
    std::unique_ptr<audio_io::Stream> stream = rigtest::recordMonitor(*context, tape, kRate);
    ASSERT_TRUE(stream) << "the monitor does not record";

    FallbackMetronomeEngine engine;
    MetronomeEngineConfig config;
    config.bpm = 120;
    const std::size_t startAt = tape.recorded();
    await(engine.start(config));
    ASSERT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= startAt + 8 * kRate; }, 30s));
    await(engine.stop());
    const std::size_t stopAt = tape.recorded();
    ASSERT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= stopAt + 2 * kRate; }, 30s));
    const std::size_t endAt = tape.recorded();
    stream.reset();
    await(engine.dispose());

    std::vector<float> mono(endAt);
    for (std::size_t f = 0; f < endAt; ++f)
        mono[f] = tape.data[2 * f];

    const std::vector<rigtest::ClickOnset> onsets = onsetsIn(mono, startAt, stopAt);
    // 8 s at 120 BPM less the output's start-up.
    ASSERT_GE(onsets.size(), 14u);
    EXPECT_LE(onsets.size(), 17u);
    std::int64_t worst = 0;
    bool accentsOnBarStarts = true;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        const std::int64_t ideal = onsets[0].frame + static_cast<std::int64_t>(k) * kBeat;
        const std::int64_t off = onsets[k].frame - ideal;
        worst = std::max(worst, std::abs(off));
        accentsOnBarStarts = accentsOnBarStarts && onsets[k].accented == (k % 4 == 0);
        EXPECT_LE(std::abs(off), kTolerance) << "click " << k << " is " << off << " frames off";
        EXPECT_EQ(onsets[k].accented, k % 4 == 0) << "click " << k;
    }
    std::cout << "fallback engine: " << onsets.size() << " clicks, the first "
              << onsets[0].frame - static_cast<std::int64_t>(startAt) << " frames after the start; worst onset deviation "
              << worst << " frames (" << worst * 1000.0 / kRate << " ms); accent on every bar start: "
              << (accentsOnBarStarts ? "yes" : "no") << '\n';

    // At most the click already on its way when stop was pressed, then silence.
    EXPECT_LE(onsetsIn(mono, stopAt, endAt).size(), 1u);
    for (std::size_t f = endAt - kRate; f < endAt; ++f)
        ASSERT_LT(std::fabs(mono[f]), 0.002f) << "frame " << f - stopAt << " after the stop";
}
