#pragma once
// For rig tests of the app's metronomes: the woodblock clicks they play, found in a recording of
// the sink's monitor and held to their beat grid in every stretch the rig left whole.

#include "features/metronome/click_track.h"
#include "support/monitor_tape.h"
#include "support/onset_fit.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace rigtest {

inline std::vector<float> woodblock(bool accent)
{
    const std::vector<double> click = clickSamples(soundIndex(ClickSound::woodblock), accent);
    return {click.begin(), click.end()};
}

inline std::vector<ClickOnset> woodblockOnsets(std::span<const float> mono, std::size_t from, std::size_t to)
{
    return findClickOnsets(mono, from, to, woodblock(false), woodblock(true), kRigRate);
}

// One run of a metronome heard on the monitor: the clicks from its start to its stop, and the two
// seconds after.
struct HeardClicks {
    std::vector<float> mono;
    std::size_t startAt = 0, stopAt = 0, endAt = 0;
    std::vector<ClickOnset> onsets;
    std::size_t afterStop = 0; // clicks heard after the stop
    Disturbance disturbance;   // what the rig went through while the clicks played
    ClickGrid grid{{}, 1, 0, 0};

    // Nothing in the last second.
    bool tailSilent() const { return peak(mono, endAt - kRigRate, endAt) < 0.002f; }
    // The bar starts counted from the first accent (else from the first click), or none.
    bool barStart(std::size_t k, std::size_t firstBar) const { return k >= firstBar && (k - firstBar) % 4 == 0; }
    bool accentsHold(std::size_t firstBar) const
    {
        for (std::size_t k = 0; k < onsets.size(); ++k)
            if (onsets[k].accented != barStart(k, firstBar))
                return false;
        return true;
    }
};

// Records `seconds` from start() on, then stop() and two seconds more, into a fresh tape.
inline void hearClicks(HeardClicks& heard, audio_io::Context& context, double seconds, std::int64_t beat,
                       std::int64_t tolerance, const std::function<void()>& start, const std::function<void()>& stop)
{
    using namespace std::chrono_literals;
    Tape tape(seconds + 8.0, kRigRate);
    std::unique_ptr<audio_io::Stream> stream = recordMonitor(context, tape, kRigRate);
    ASSERT_TRUE(stream) << "the monitor does not record";
    heard.startAt = tape.recorded();
    const RigWatch watch(&tape.clock);
    start();
    ASSERT_TRUE(waitFor([&] { return tape.recorded() >= heard.startAt + std::size_t(seconds * kRigRate); }, 30s));
    heard.disturbance = watch.seen();
    stop();
    heard.stopAt = tape.recorded();
    ASSERT_TRUE(waitFor([&] { return tape.recorded() >= heard.stopAt + 2 * kRigRate; }, 30s));
    heard.endAt = tape.recorded();
    stream.reset();
    heard.mono = tape.left(heard.endAt);
    heard.onsets = woodblockOnsets(heard.mono, heard.startAt, heard.stopAt);
    heard.afterStop = woodblockOnsets(heard.mono, heard.stopAt, heard.endAt).size();
    std::vector<std::int64_t> frames;
    for (const ClickOnset& o : heard.onsets)
        frames.push_back(o.frame);
    heard.grid = ClickGrid(std::move(frames), beat, tolerance, heard.disturbance.moves());
    if (!heard.grid.stretchStarts().empty())
        std::cout << "[rig] the rig moved the clicks: " << heard.grid.describeStretches() << '\n';
}

// Every click on its grid within the tolerance, the accent on each bar start; the worst offset.
inline std::int64_t expectOnGrid(const HeardClicks& heard, std::int64_t tolerance, std::size_t firstBar)
{
    for (std::size_t k = 0; k < heard.onsets.size(); ++k) {
        const std::int64_t off = heard.grid.offset(k);
        EXPECT_LE(std::abs(off), tolerance) << "click " << k << " is " << off << " frames off";
        EXPECT_EQ(heard.onsets[k].accented, heard.barStart(k, firstBar)) << "click " << k;
    }
    return heard.grid.worstOffset();
}

// At most the click already on its way when stop was pressed, then silence.
inline void expectSilenceAfterStop(const HeardClicks& heard)
{
    EXPECT_LE(heard.afterStop, 1u);
    for (std::size_t f = heard.endAt - kRigRate; f < heard.endAt; ++f)
        ASSERT_LT(std::fabs(heard.mono[f]), 0.002f) << "frame " << f - heard.stopAt << " after the stop";
}

} // namespace rigtest
