// The offline mixdown against sox in the same run on the same WAVs: eight mono 3-minute layers, each
// through cleanup, warm tone and compression plus chorus, echo or reverb on some, panned into a stereo
// mix, then the export polish. sox does the equivalent chains one after another, mixes them and
// normalises. Prints both wall times (median of three after one warm-up) and the ratio.

#include "features/practice/dsp/mastering.h"
#include "mixdown_demo.h"
#include "peak_memory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;

} // namespace

using namespace mixdowndemo;

int main()
{
    try {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "melvarra_bench_mixdown";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const auto at = [&](const std::string& name) { return (dir / name).string(); };

        const MixJob job = makeLayers(at, "ours.wav");

        const auto ours = [&] {
            mixTracksToWav(job);
            if (!masterWavInPlace(job.outPath))
                throw std::runtime_error("mastering left the mix alone");
        };
        const auto sox = [&] { soxMixdown(at, at("master.wav")); };
        // sox's peak memory is read before ours first runs: a child forked later starts out counting
        // this process's own pages.
        secondsOf(sox);
        const double soxPeakMb = peakMemoryMb(RUSAGE_CHILDREN);
        std::vector<double> ourTimes, soxTimes;
        for (int run = -1; run < kRuns; ++run) { // run -1 warms both up
            const double a = secondsOf(ours);
            const double b = secondsOf(sox);
            if (run >= 0) {
                ourTimes.push_back(a);
                soxTimes.push_back(b);
            }
        }
        const double a = median(ourTimes), b = median(soxTimes);
        std::printf("mixdown of %d layers x 180 s: melvarra %.2f s, sox %.2f s\n", kLayers, a, b);
        std::printf("peak memory: ours %.0f MB, sox %.0f MB\n", peakMemoryMb(), soxPeakMb);
        std::printf("mixdown: ratio %.2f (goal 0.5)\n", a / b);
        std::filesystem::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mixdown: %s\n", e.what());
        return 1;
    }
}
