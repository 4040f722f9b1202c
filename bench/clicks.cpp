// The metronome's click scheduler against sox making the same click track, in one run.
//
// Ours: a 10-minute click track (120 BPM, 4/4, woodblock, levels 4, 2, 2, 2, 48000 Hz, 2 channels)
// rendered through ClickScheduler::render in 288-frame (6 ms) blocks, converted to 16-bit (truncated) and
// written as a WAV in the build tree. sox: a 38 ms triangle click with a 1 ms fade padded to the
// 0.5 s click period and repeated to the same length, rate and channels. Both are timed by the
// wall clock. Every click onset of ours is checked against its ideal frame k × 24000; the last line
// is "clicks: ratio R (goal 0.7)" with R = ours ÷ sox, and the exit status is 1 on any onset error.

#include "click_scheduler.h"
#include "peak_memory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 288;
constexpr std::int64_t kFrames = 600LL * kRate;
constexpr std::int64_t kClickPeriod = kRate / 2;

struct Onsets : pitchwell::ClickScheduler::Observer {
    std::vector<std::int64_t> frames;
    void onClick(const pitchwell::ClickScheduler::ClickEvent& e) override { frames.push_back(e.frame); }
};

void putLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::path(CLICKS_BENCH_DIR);
    std::filesystem::create_directories(dir);
    const std::filesystem::path ours = dir / "clicks.wav";
    const std::filesystem::path reference = dir / "ref.wav";

    MnConfig config{};
    config.tempoMicroBpm = 120'000'000;
    config.beatsPerBar = 4;
    config.subdivision = 1;
    config.pulseGroup = 1;
    config.intervalMultiplier = 1;
    config.swing = 0.5;
    config.masterGain = 0.9;
    config.accentGain = 0.9;
    config.beatGain = 0.8;
    config.softGain = 0.55;
    config.polySound = 5;
    config.polyGain = 0.8;
    config.rampEveryBars = 1;
    std::fill(std::begin(config.beatLevels), std::end(config.beatLevels), std::uint8_t{2});
    config.beatLevels[0] = 4;

    Onsets onsets;
    onsets.frames.reserve(static_cast<std::size_t>(kFrames / kClickPeriod + 1));
    const auto began = std::chrono::steady_clock::now();
    {
        pitchwell::ClickScheduler scheduler;
        scheduler.rebuildSamples(kRate);
        scheduler.setObserver(&onsets);
        pitchwell::ClickScheduler::Command start;
        start.kind = pitchwell::ClickScheduler::Start;
        start.config = config;
        scheduler.post(start);

        std::ofstream out(ours, std::ios::binary);
        const std::uint32_t dataBytes = static_cast<std::uint32_t>(kFrames * kChannels * 2);
        out.write("RIFF", 4);
        putLe(out, dataBytes + 36, 4);
        out.write("WAVEfmt ", 8);
        putLe(out, 16, 4);
        putLe(out, 1, 2);
        putLe(out, kChannels, 2);
        putLe(out, kRate, 4);
        putLe(out, kRate * kChannels * 2, 4);
        putLe(out, kChannels * 2, 2);
        putLe(out, 16, 2);
        out.write("data", 4);
        putLe(out, dataBytes, 4);

        // The samples go out 256 blocks at a time, as a file writer buffers them: one system call
        // per 6 ms block measured the kernel rather than the render.
        constexpr std::int64_t kBlocksPerWrite = 256;
        std::vector<float> block(kBlock * kChannels);
        std::vector<std::int16_t> pcm(block.size() * kBlocksPerWrite);
        std::size_t held = 0;
        for (std::int64_t done = 0; done < kFrames; done += kBlock) {
            const int n = static_cast<int>(std::min<std::int64_t>(kBlock, kFrames - done));
            scheduler.render(block.data(), n, kChannels);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n * kChannels); ++i)
                pcm[held + i] = static_cast<std::int16_t>(block[i] * 32767.0f); // render already clipped to -1..1
            held += static_cast<std::size_t>(n * kChannels);
            if (held + block.size() > pcm.size() || done + kBlock >= kFrames) {
                out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(held * 2));
                held = 0;
            }
        }
    }
    const double oursSeconds = seconds(std::chrono::steady_clock::now() - began);

    const std::string command = "sox -D -n -r 48000 -c 2 -b 16 '" + reference.string()
        + "' synth 0.038 triangle 820 fade 0 0.038 0.001 pad 0 0.462 repeat 1199";
    const auto soxBegan = std::chrono::steady_clock::now();
    const int soxStatus = std::system(command.c_str());
    const double soxSeconds = seconds(std::chrono::steady_clock::now() - soxBegan);
    if (soxStatus != 0) {
        std::fprintf(stderr, "clicks: sox failed (%d)\n", soxStatus);
        return 2;
    }

    std::int64_t largestError = 0;
    for (std::size_t k = 0; k < onsets.frames.size(); ++k)
        largestError = std::max<std::int64_t>(largestError, std::llabs(onsets.frames[k] - static_cast<std::int64_t>(k) * kClickPeriod));
    const bool allClicks = static_cast<std::int64_t>(onsets.frames.size()) == kFrames / kClickPeriod;

    std::printf("ours: %.3f s for %lld frames (%zu clicks) -> %s\n", oursSeconds, static_cast<long long>(kFrames),
                onsets.frames.size(), ours.c_str());
    std::printf("sox:  %.3f s -> %s\n", soxSeconds, reference.c_str());
    std::printf("largest onset error: %lld frames%s\n", static_cast<long long>(largestError),
                allClicks ? "" : " (clicks missing)");
    std::printf("peak memory: ours %.0f MB, sox %.0f MB\n", peakMemoryMb(), peakMemoryMb(RUSAGE_CHILDREN));
    std::printf("clicks: ratio %.2f (goal 0.7)\n", oursSeconds / soxSeconds);
    return largestError == 0 && allClicks ? 0 : 1;
}
