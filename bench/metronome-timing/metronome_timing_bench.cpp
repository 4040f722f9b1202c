// The fallback metronome's timing beside the native engine's, on the audio rig (started here when
// none runs): both engines play the same settings (120 BPM, 4/4, woodblock, accent on beat 1) for
// 60 s while the sink's monitor is recorded, and the clicks are found by fitting the woodblock's
// samples. Per engine: click count, worst distance from the grid (first + k × 22,050 frames), the
// spread of the intervals, the time from the start call to the first click and whether every bar
// starts with the accent; then the tempo trainer (100 → 110 BPM, +4 every 2 bars): how far each
// step lands from a bar start. Also the time barLoopWav takes for one bar and for the longest
// cycle the controls allow. The last line is "metronome-timing: ratio R (goal 2.0)", R = the
// fallback's worst deviation ÷ the native engine's (at least one frame); the exit status is 1 when
// the fallback is more than 1 ms off or a bar start lacks its accent.

#include "features/metronome/fallback_metronome_engine.h"
#include "features/metronome/native_metronome_engine.h"

#include "audio_io/context.h"
#include "platform/native_library.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/onset_fit.h"

#include "build_tree.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
constexpr std::int64_t kMillisecond = kRate / 1000;

double ms(double frames) { return frames * 1000.0 / kRate; }

std::vector<float> woodblock(bool accent)
{
    const std::vector<double> click = clickSamples(soundIndex(ClickSound::woodblock), accent);
    return {click.begin(), click.end()};
}

struct Take {
    std::vector<rigtest::ClickOnset> onsets;
    std::size_t startAt = 0;
};

// Plays `config` on the engine for `seconds` while the monitor is recorded.
Take record(audio_io::Context& context, MetronomeAudioEngine& engine, const MetronomeEngineConfig& config, int seconds)
{
    rigtest::Tape tape(seconds + 6.0, kRate);
    std::unique_ptr<audio_io::Stream> stream = rigtest::recordMonitor(context, tape, kRate);
    if (!stream)
        return {};
    const std::size_t startAt = tape.recorded();
    await(engine.start(config));
    const auto stopAt = startAt + static_cast<std::size_t>(seconds) * kRate;
    rigtest::waitFor([&] { return tape.recorded() >= stopAt; }, std::chrono::seconds(seconds + 30));
    await(engine.stop());
    rigtest::waitFor([&] { return tape.recorded() >= stopAt + kRate; }, 30s);
    stream.reset();
    const std::size_t frames = std::min(tape.recorded(), stopAt);
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f)
        mono[f] = tape.data[2 * f];
    return {rigtest::findClickOnsets(mono, startAt, frames, woodblock(false), woodblock(true), kRate), startAt};
}

struct Timing {
    std::size_t clicks = 0;
    std::int64_t worst = 0;
    double spreadMs = 0;
    double latencyMs = 0;
    bool accents = false;
};

Timing timingOf(const Take& take)
{
    Timing t;
    const auto& o = take.onsets;
    t.clicks = o.size();
    if (o.size() < 2)
        return t;
    t.accents = true;
    double sum = 0, squares = 0;
    for (std::size_t k = 0; k < o.size(); ++k) {
        t.worst = std::max(t.worst, std::abs(o[k].frame - (o[0].frame + static_cast<std::int64_t>(k) * kBeat)));
        t.accents = t.accents && o[k].accented == (k % 4 == 0);
        if (k > 0) {
            const double interval = ms(static_cast<double>(o[k].frame - o[k - 1].frame));
            sum += interval;
            squares += interval * interval;
        }
    }
    const double n = static_cast<double>(o.size() - 1);
    t.spreadMs = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    t.latencyMs = ms(static_cast<double>(o[0].frame - static_cast<std::int64_t>(take.startAt)));
    return t;
}

// Each tempo step of a trainer take: the first click of the new spacing (for an engine that
// restarts its loop, the loop's first click, after the irregular interval), its tempo, and its
// distance from the nearest bar start of the grid it left.
void printSteps(const char* engine, const Take& take)
{
    const auto& o = take.onsets;
    if (o.size() < 4) {
        std::printf("  %s: too few clicks recorded\n", engine);
        return;
    }
    std::int64_t beat = o[1].frame - o[0].frame;
    std::int64_t barStart = o[0].frame;
    for (std::size_t k = 0; k + 2 < o.size(); ++k) {
        if (o[k].accented)
            barStart = o[k].frame;
        const std::int64_t interval = o[k + 1].frame - o[k].frame;
        if (std::abs(interval - beat) <= kMillisecond)
            continue;
        const std::int64_t next = o[k + 2].frame - o[k + 1].frame;
        const bool restarted = std::abs(next - interval) > kMillisecond;
        std::int64_t step = restarted ? o[k + 1].frame : o[k].frame;
        // A loop opens with its accent. When the click found after the irregular interval is not
        // one, the loop restarted within the old click's sound and its accent was heard as part of
        // that click: the restart lies one new beat earlier.
        if (restarted && !o[k + 1].accented)
            step -= next;
        const std::int64_t bar = 4 * beat;
        const std::int64_t sinceBar = (step - barStart) % bar;
        const std::int64_t distance = std::min(sinceBar, bar - sinceBar);
        beat = restarted ? next : interval;
        std::printf("  %s: step to %.1f BPM at %.3f s, %.1f ms from a bar start\n", engine, 60.0 * kRate / beat,
                    ms(static_cast<double>(step - o[0].frame)) / 1000.0, ms(static_cast<double>(distance)));
        if (restarted)
            ++k;
    }
}

double barLoopMs(int beats, int bpm, int playBars, int muteBars, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto from = std::chrono::steady_clock::now();
        const QByteArray wav = barLoopWav(beats, bpm, ClickSound::woodblock, 1, {}, playBars, muteBars);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int run()
{
    if (const std::string rig = audio_io_test::useAudioRig(); !rig.empty()) {
        std::fprintf(stderr, "metronome-timing: %s\n", rig.c_str());
        return 2;
    }
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    if (audio_io::Context::create(context, pulse) != audio_io::Result::Success) {
        std::fprintf(stderr, "metronome-timing: no audio context\n");
        return 2;
    }
    native_library::setPathOverride(test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH));
    const std::function<std::unique_ptr<MetronomeAudioEngine>()> makers[] = {
        [] { return std::unique_ptr<MetronomeAudioEngine>(NativeMetronomeEngine::tryLoad()); },
        [] { return std::unique_ptr<MetronomeAudioEngine>(std::make_unique<FallbackMetronomeEngine>()); },
    };
    const char* names[] = {"native", "fallback"};

    MetronomeEngineConfig steady;
    steady.bpm = 120;
    steady.beatLevels = {4, 2, 2, 2};
    MetronomeEngineConfig trainer = steady;
    trainer.bpm = 100;
    trainer.ramp = MetronomeRamp::ladder;
    trainer.rampTargetBpm = 110;
    trainer.rampStepBpm = 4;
    trainer.rampEveryBars = 2;

    Timing timings[2];
    Take trainerTakes[2];
    std::printf("120 BPM, 4/4, woodblock, accent on beat 1, 60 s per engine:\n");
    std::printf("%-9s %7s %14s %17s %17s %8s\n", "engine", "clicks", "worst (fr/ms)", "interval sd (ms)",
                "start latency ms", "accents");
    for (int e = 0; e < 2; ++e) {
        std::unique_ptr<MetronomeAudioEngine> engine = makers[e]();
        if (!engine) {
            std::fprintf(stderr, "metronome-timing: the %s engine did not load\n", names[e]);
            return 2;
        }
        timings[e] = timingOf(record(*context, *engine, steady, 60));
        trainerTakes[e] = record(*context, *engine, trainer, 20);
        await(engine->dispose());
        const Timing& t = timings[e];
        std::printf("%-9s %7zu %6lld / %5.2f %17.3f %17.1f %8s\n", names[e], t.clicks, static_cast<long long>(t.worst),
                    ms(static_cast<double>(t.worst)), t.spreadMs, t.latencyMs, t.accents ? "all" : "MISSING");
        std::fflush(stdout);
    }
    std::printf("tempo trainer 100 -> 110 BPM, +4 every 2 bars:\n");
    for (int e = 0; e < 2; ++e)
        printSteps(names[e], trainerTakes[e]);
    std::printf("barLoopWav: one 4/4 bar at 120 BPM %.2f ms; 12/4 at 10 BPM, 16 + 8 bars %.0f ms\n",
                barLoopMs(4, 120, 1, 0, 21), barLoopMs(12, 10, 16, 8, 1));

    const double ratio = static_cast<double>(std::max<std::int64_t>(timings[1].worst, 0))
        / static_cast<double>(std::max<std::int64_t>(timings[0].worst, 1));
    std::printf("metronome-timing: ratio %.2f (goal 2.0)\n", ratio);
    const bool ok = timings[1].clicks > 0 && timings[1].worst <= kMillisecond && timings[1].accents;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The rig of the benchmark tree; started here when none runs, and then stopped again.
    setenv("AUDIO_RIG_RECORD", METRONOME_TIMING_RIG_RECORD, 1);
    const std::string rig = std::string("'") + METRONOME_TIMING_RIG_SCRIPT + "'";
    const bool running = std::system((rig + " env >/dev/null 2>&1").c_str()) == 0;
    if (!running && std::system((rig + " start >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "metronome-timing: the audio rig did not start\n");
        return 2;
    }
    const int rc = run();
    if (!running)
        std::system((rig + " stop >/dev/null").c_str());
    return rc;
}
