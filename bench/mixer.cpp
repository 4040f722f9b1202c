// The playback engine's mixer against sox in the same run on the same WAVs: 32 voices (16 mono and
// 16 stereo, mixed pans and volumes, 8 of them looping 2-second bars, fades running all along) mixed
// for 60 s in 1,024-frame blocks through mix(), without a device. sox -m mixes the same 32 files
// into a 60-s file (the bars repeated to 60 s beforehand, outside the timing). Prints the mean and
// p99 time per block with their share of the 23.2 ms block period, both wall times (median of
// three after a warm-up) and the ratio.

#include "platform/playback/audio_mixer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kVoices = 32;
constexpr int kLooping = 8;
constexpr double kSeconds = 60.0;
constexpr int kRate = 44'100;
constexpr std::size_t kBlock = 1'024;
constexpr int kRuns = 3;

void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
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

struct Voice {
    std::string file;    // what the engine loads
    std::string soxFile; // what sox mixes: the same, or the bar repeated to 60 s
    bool looping = false;
    float volume = 1.0f;
    float pan = 0.0f;
};

const char* kSounds[] = {"sine 110", "square 82.4", "sawtooth 196", "triangle 261.6",
                         "pinknoise", "brownnoise", "sine 330 sine 440", "sine 523.3"};

struct BlockTimes {
    double total = 0.0; // seconds
    std::vector<double> perBlock; // µs
};

BlockTimes runOurs(const std::vector<Voice>& voices)
{
    AudioMixer mixer;
    mixer.setMaxActiveVoices(kVoices);
    std::vector<VoiceHandle> handles;
    for (const Voice& v : voices)
        handles.push_back(mixer.play(mixer.loadWavFile(v.file), v.volume, v.pan, false, v.looping));
    std::vector<float> out(2 * kBlock);
    const auto blocks = static_cast<std::size_t>(kSeconds * kRate / kBlock);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> level(0.2f, 1.0f);
    BlockTimes t;
    t.perBlock.reserve(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto start = std::chrono::steady_clock::now();
        // A quarter of the voices start a new half-second fade every 20 blocks, so fades never stop.
        if (b % 20 == 0)
            for (std::size_t i = b / 20 % 4; i < handles.size(); i += 4)
                mixer.fadeVolume(handles[i], level(gen), 0.5);
        mixer.mix(out.data(), kBlock);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        t.perBlock.push_back(us);
        t.total += us / 1e6;
    }
    return t;
}

} // namespace

int main()
{
    try {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "melvarra_bench_mixer";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const auto at = [&](const std::string& name) { return (dir / name).string(); };

        std::vector<Voice> voices;
        for (int i = 0; i < kVoices; ++i) {
            const int channels = i % 2 == 0 ? 1 : 2;
            Voice v;
            v.file = at("v" + std::to_string(i) + ".wav");
            v.looping = i % 8 == 2 || i % 8 == 3; // 4 mono and 4 stereo

            v.volume = 0.3f + 0.02f * static_cast<float>(i);
            v.pan = -0.9f + 1.8f * static_cast<float>(i) / (kVoices - 1);
            const double length = v.looping ? 2.0 : kSeconds;
            sh("sox -n -r 44100 -b 16 -c " + std::to_string(channels) + " " + v.file + " synth " + std::to_string(length) + " "
               + kSounds[i % 8] + " tremolo " + std::to_string(1 + i % 5) + " 50 gain -n -12");
            v.soxFile = v.file;
            if (v.looping) {
                v.soxFile = at("v" + std::to_string(i) + "_60s.wav");
                sh("sox " + v.file + " " + v.soxFile + " repeat " + std::to_string(static_cast<int>(kSeconds / length) - 1));
            }
            voices.push_back(v);
        }
        std::string soxMix = "sox -m";
        for (const Voice& v : voices)
            soxMix += " " + v.soxFile;
        soxMix += " " + at("mix.wav");

        std::vector<double> ourTimes, soxTimes;
        BlockTimes blocks;
        for (int run = -1; run < kRuns; ++run) { // run -1 warms both up
            const BlockTimes t = runOurs(voices);
            const double b = secondsOf([&] { sh(soxMix + " 2>/dev/null"); });
            if (run >= 0) {
                ourTimes.push_back(t.total);
                soxTimes.push_back(b);
                blocks.perBlock.insert(blocks.perBlock.end(), t.perBlock.begin(), t.perBlock.end());
            }
        }
        std::vector<double>& per = blocks.perBlock;
        const double mean = std::accumulate(per.begin(), per.end(), 0.0) / static_cast<double>(per.size());
        std::sort(per.begin(), per.end());
        const double p99 = per[per.size() * 99 / 100];
        const double periodUs = 1e6 * kBlock / kRate;
        const double a = median(ourTimes), b = median(soxTimes);
        std::printf("mix of %d voices (16 mono, 16 stereo, %d looping, fades running) x %.0f s in %zu-frame blocks\n", kVoices,
                    kLooping, kSeconds, kBlock);
        std::printf("per block: mean %.1f us (%.2f %% of the %.1f ms period), p99 %.1f us (%.2f %%)\n", mean,
                    100.0 * mean / periodUs, periodUs / 1000.0, p99, 100.0 * p99 / periodUs);
        std::printf("60 s of mix: melvarra %.3f s, sox -m %.3f s\n", a, b);
        std::printf("mixer: ratio %.2f (goal 1.0)\n", a / b);
        std::filesystem::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mixer: %s\n", e.what());
        return 1;
    }
}
