// The native pitch tracker against aubio on the same inputs, in one run.
//
// Inputs (pitch_inputs.cpp, shared with bench/pitch-fallback): sines at 41.2, 55, 82.4, 110, 196,
// 440 and 1000 Hz; band-limited sawtooths at 82.4, 220 and 440 Hz; FluidSynth notes of TimGM6mb
// for guitar (program 25, E2–E5), bass (program 33, E1–G3) and voice (program 53, C3–C5); and a
// copy of each class with seeded white noise at 20 dB SNR (per note). Every note sounds 1.2 s
// between 0.3 s of silence before and 0.5 s after.
//
// Both tools use one setting: minHz 30, maxHz 1200, A4 440, so windows of 4096 samples at a hop of
// 2048. Ours: tn_offline_process on each 4096-frame window at hop 2048 (one analysis per call).
// aubio: aubiopitch -B 4096 -H 2048 -r 44100, once with -p yin and once with -p yinfft; its line j
// is the window that ends at (j + 1) × 2048. Accuracy counts the windows that lie in a note's
// steady part (0.2 s after onset to 0.2 s before release): the mean absolute error in cents against
// the generated pitch over windows within 50 cents, the share of gross errors (more than 50 cents
// off), how many of those are octave errors, and the share of windows without a pitch. The
// reference of a class is the better aubio method for each figure.
//
// A "(streamed)" row shows, for comparison only, the same windows when each file streams through
// one tracker as in the tuner: one call per window starts the band-limiting filter from rest every
// time, which costs low notes accuracy that a running tracker does not lose.
//
// CPU: all inputs concatenated into one file; the CPU time of one tn_offline_process call over it
// against the child CPU time (getrusage) of one aubiopitch -p yinfft run over that file, each the
// best of five, alternating (a busy machine slows single runs). The last line is
// "pitch: ratio R (goal 1.0)", R = ours ÷ aubio yinfft; the exit status is 1 when our mean error or
// gross-error share is worse than the reference in any class.

#include "pitch_inputs.h"
#include "pitch_tracker.h"
#include "pitchwell.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace pitchbench;

namespace {

constexpr int kWindow = 4096;
constexpr int kHop = 2048;
constexpr Framing kFraming{kWindow, kHop};
constexpr int kCpuRuns = 5;

constexpr TnConfig kConfig{440.0, 30.0, 1200.0, 5.0, -1, 0};

// Our pitch of every window starting at k × kHop (0 when none).
std::vector<double> ours(const Input& in)
{
    std::vector<double> out;
    for (std::size_t start = 0; start + kWindow <= in.samples.size(); start += kHop) {
        TnReading r{};
        const int answer = tn_offline_process(&kConfig, in.samples.data() + start, kWindow, 1, kRate, &r);
        out.push_back(answer == 1 ? r.frequencyHz : 0.0);
    }
    return out;
}

// For comparison only: what the tuner itself shows when the whole file streams through one
// tracker, its reading after each hop (the window that starts at k × kHop once the reading's
// sequence is k + 1). Filter and history carry over from window to window here.
std::vector<double> streamed(const Input& in)
{
    pitchwell::PitchTracker tracker(kConfig);
    tracker.setSampleRate(kRate);
    std::vector<double> out;
    tracker.feed(in.samples.data(), kWindow - kHop);
    for (std::size_t at = kWindow - kHop; at + kHop <= in.samples.size(); at += kHop) {
        tracker.feed(in.samples.data() + at, kHop);
        TnReading r{};
        out.push_back(tracker.latestReading(r) ? r.frequencyHz : 0.0);
    }
    return out;
}

} // namespace

int main()
{
    const std::filesystem::path folder = PITCH_BENCH_DIR;
    std::filesystem::create_directories(folder);

    const std::vector<Input> inputs = standardInputs(PITCH_BENCH_SOUNDFONT);

    std::vector<float> all;
    bool worse = false;
    std::printf("pitch: tn_offline_process against aubiopitch (yin, yinfft); minHz 30, maxHz 1200, window 4096, hop 2048\n");
    printHeader();
    for (const Input& in : inputs) {
        const std::filesystem::path file = fileFor(folder, in);
        writeWav(file, in.samples);
        all.insert(all.end(), in.samples.begin(), in.samples.end());

        std::vector<double> yinLines, yinfftLines;
        runAubio("yin", file, kFraming, &yinLines);
        runAubio("yinfft", file, kFraming, &yinfftLines);
        const Score mine = score(in, ours(in), kFraming);
        const Score stream = score(in, streamed(in), kFraming);
        const Score yin = score(in, realigned(yinLines), kFraming);
        const Score yinfft = score(in, realigned(yinfftLines), kFraming);

        std::printf("%s (%zu notes)\n", in.name.c_str(), in.notes.size());
        printRow("pitchwell", mine);
        printRow("  (streamed)", stream);
        printRow("aubio yin", yin);
        printRow("aubio yinfft", yinfft);
        const double refMean = std::min(yin.meanError(), yinfft.meanError());
        const double refGross = std::min(yin.grossShare(), yinfft.grossShare());
        if (mine.meanError() > refMean || mine.grossShare() > refGross) {
            worse = true;
            std::printf("  worse than aubio: mean %.3f against %.3f cents, gross %.2f %% against %.2f %%\n",
                        mine.meanError(), refMean, mine.grossShare(), refGross);
        }
    }

    const std::filesystem::path allFile = folder / "all.wav";
    writeWav(allFile, all);
    double ourCpu = 1e9;
    double aubioCpu = 1e9;
    for (int run = 0; run < kCpuRuns; ++run) {
        TnReading r{};
        const double before = threadCpuSeconds();
        tn_offline_process(&kConfig, all.data(), static_cast<std::int32_t>(all.size()), 1, kRate, &r);
        ourCpu = std::min(ourCpu, threadCpuSeconds() - before);
        aubioCpu = std::min(aubioCpu, runAubio("yinfft", allFile, kFraming, nullptr));
    }
    std::printf("cpu over %.1f s of audio (best of %d): pitchwell %.3f s, aubio yinfft %.3f s\n",
                static_cast<double>(all.size()) / kRate, kCpuRuns, ourCpu, aubioCpu);
    if (worse)
        std::printf("accuracy: worse than aubio in at least one class\n");
    std::printf("pitch: ratio %.2f (goal 1.0)\n", ourCpu / aubioCpu);
    return worse ? 1 : 0;
}
