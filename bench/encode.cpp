// WAV → M4A: the host's transcoder against the ffmpeg command line on the same 5-minute 44.1 kHz
// stereo WAV at 192 kbps, both made and read in the run (sox, ffprobe). Prints both wall times
// (median of three after one warm-up), both bitrates, the peak memory of a 30-second and of the
// 5-minute conversion (flat when the conversion streams), and the ratio.

#include "host/transcode_wav_to_m4a.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kRuns = 3;

void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string output(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("failed: " + command);
    std::string out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), pipe.get()))
        out += buffer.data();
    return out;
}

double bitRate(const std::string& path)
{
    return std::stod(output("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '" + path + "'"));
}

template<class F>
double secondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void transcode(const std::string& in, const std::string& out)
{
    QString error;
    if (!TranscodeWavToM4a(QString::fromStdString(in), QString::fromStdString(out), 192, &error))
        throw std::runtime_error("transcode: " + error.toStdString());
}

} // namespace

int main()
{
    try {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "melvarra_bench_encode";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const auto at = [&](const std::string& name) { return (dir / name).string(); };
        const std::string in = at("in.wav"), shortIn = at("short.wav");
        // Dense material moving in level, so the encoder spends its whole bitrate.
        const auto make = [](const std::string& path, int seconds) {
            sh("sox -n -r 44100 -b 16 -c 2 " + path + " synth " + std::to_string(seconds)
               + " pinknoise tremolo 3 40 gain -n -6");
        };
        make(shortIn, 30);
        make(in, 300);

        const double baseline = peakMiB();
        transcode(shortIn, at("short.m4a"));
        const double afterShort = peakMiB();
        transcode(in, at("ours.m4a"));
        const double afterLong = peakMiB();

        const auto ours = [&] { transcode(in, at("ours.m4a")); };
        const auto ffmpeg = [&] { sh("ffmpeg -y -v error -i " + in + " -c:a aac -b:a 192k " + at("ffmpeg.m4a")); };
        std::vector<double> ourTimes, ffmpegTimes;
        for (int run = -1; run < kRuns; ++run) { // run -1 warms both up
            const double a = secondsOf(ours);
            const double b = secondsOf(ffmpeg);
            if (run >= 0) {
                ourTimes.push_back(a);
                ffmpegTimes.push_back(b);
            }
        }
        const double a = median(ourTimes), b = median(ffmpegTimes);
        std::printf("encode of 300 s 44.1 kHz stereo at 192 kbps: melvarra %.2f s, ffmpeg %.2f s\n", a, b);
        std::printf("bitrates (ffprobe): melvarra %.0f b/s, ffmpeg %.0f b/s\n", bitRate(at("ours.m4a")),
                    bitRate(at("ffmpeg.m4a")));
        std::printf("peak memory: %.1f MiB before, %.1f MiB after a 30 s file, %.1f MiB after the 300 s file\n", baseline,
                    afterShort, afterLong);
        std::printf("encode: ratio %.2f (goal 1.1)\n", a / b);
        std::filesystem::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encode: %s\n", e.what());
        return 1;
    }
}
