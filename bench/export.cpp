// A demo's export against sox and the ffmpeg command line in the same run: the 3-minute, 8-layer demo
// of the mixdown benchmark from its layers to a finished M4A at 128 kbps. Ours is what "Export" runs
// after its sheet: the mixdown, the export polish and the host's transcoder, called in one process
// (the app's hops between workers and to the host are left out). The reference is sox's chains, mix
// and normalising, then `ffmpeg -c:a aac -b:a 128k` on sox's master. Median of three after one
// warm-up; the last line is "export: ratio R (goal 0.5)".

#include "features/practice/dsp/mastering.h"
#include "host/transcode_wav_to_m4a.h"
#include "mixdown_demo.h"
#include "peak_memory.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mixdowndemo;

int main()
{
    try {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "melvarra_bench_export";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const auto at = [&](const std::string& name) { return (dir / name).string(); };

        const MixJob job = makeLayers(at, "ours.wav");
        double lastMixSeconds = 0.0;
        const auto ours = [&] {
            lastMixSeconds = secondsOf([&] {
                mixTracksToWav(job);
                if (!masterWavInPlace(job.outPath))
                    throw std::runtime_error("mastering left the mix alone");
            });
            QString error;
            if (!TranscodeWavToM4a(QString::fromStdString(job.outPath), QString::fromStdString(at("ours.m4a")), 128, &error))
                throw std::runtime_error("transcode: " + error.toStdString());
        };
        const auto reference = [&] {
            soxMixdown(at, at("master.wav"));
            sh("ffmpeg -y -v error -i " + at("master.wav") + " -c:a aac -b:a 128k " + at("reference.m4a"));
        };
        // The reference's peak memory is read before ours first runs: a child forked later starts
        // out counting this process's own pages.
        secondsOf(reference);
        const double referencePeakMb = peakMemoryMb(RUSAGE_CHILDREN);
        std::vector<double> ourTimes, referenceTimes;
        for (int run = -1; run < 3; ++run) { // run -1 warms both up
            const double a = secondsOf(ours);
            const double b = secondsOf(reference);
            if (run >= 0) {
                ourTimes.push_back(a);
                referenceTimes.push_back(b);
            }
        }
        const double a = median(ourTimes), b = median(referenceTimes);
        std::printf("export of %d layers x 180 s to M4A: melvarra %.2f s, sox + ffmpeg %.2f s\n", kLayers, a, b);
        std::printf("ours' last run: mixdown and polish %.2f s, then the transcoder\n", lastMixSeconds);
        std::printf("peak memory: ours %.0f MB, sox and ffmpeg %.0f MB\n", peakMemoryMb(), referencePeakMb);
        std::printf("export: ratio %.2f (goal 0.5)\n", a / b);
        std::filesystem::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export: %s\n", e.what());
        return 1;
    }
}
