// The take writers under SIGKILL: a recorder process records the audio rig's default input through
// the capture pump (even kills) or the native take device (odd kills) and is killed at a seeded
// random moment up to 3.5 s into its take, 200 times by default (argument 1 sets the count). Each
// take must then read through the app's reader and the native take reader and hold the audio
// captured before the kill to within 1 s. The last line is "take-crash: ratio R (goal 0.0)",
// R = takes unreadable or more than 1 s short ÷ takes killed.

#include "take_crash_progress.h"

#include "build_tree.h"
#include "support/audio_rig.h"

#include "core/audio/wav_format.h"
#include "take_wav.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAllowedShortfallMs = 1000.0;
constexpr auto kLongestRun = 3500ms;
constexpr auto kStartLimit = 10s;

struct WriterTally {
    const char* name;
    int killed = 0;
    int readable = 0;
    int bad = 0;
    int neverStarted = 0;
    double worstShortfallMs = 0.0;
};

// Frames of the take as the app's reader sees it, or nullopt when it does not read.
std::optional<std::int64_t> appFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<WavData> wav = parseWav(bytes);
    if (!wav || wav->sampleRate != kRate || wav->channels != 1)
        return std::nullopt;
    return static_cast<std::int64_t>(wav->pcm.size()) / wav->bytesPerFrame();
}

// The same through the native take reader.
std::optional<std::int64_t> nativeFrames(const std::string& path)
{
    pitchwell::MonoSignal signal;
    if (!pitchwell::readMonoWav(pitchwell::TakeFileOps::posix(), path, 0, signal) || signal.sampleRate != kRate)
        return std::nullopt;
    return static_cast<std::int64_t>(signal.samples.size());
}

pid_t spawnRecorder(const char* writer, const std::string& take, const std::string& progress)
{
    const std::string program = test_build_tree::path(TAKE_CRASH_RECORDER);
    std::vector<std::string> args{program, writer, take, progress};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

enum class Start { Recording, Exited, TooSlow };

// Waits for the recorder's take to begin. An exited recorder is reaped here.
Start waitUntilRecording(pid_t pid, TakeCrashProgress& progress)
{
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        if (progress.isReady())
            return Start::Recording;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return Start::Exited;
        std::this_thread::sleep_for(1ms);
    }
    return Start::TooSlow;
}

int run(const std::string& dir, int kills)
{
    if (const std::string rig = audio_io_test::useAudioRig(); !rig.empty()) {
        std::fprintf(stderr, "take-crash: %s\n", rig.c_str());
        return 2;
    }
    const std::string progressPath = dir + "/progress";
    TakeCrashProgress* progress = TakeCrashProgress::map(progressPath);
    if (!progress) {
        std::fprintf(stderr, "take-crash: cannot map %s\n", progressPath.c_str());
        return 2;
    }
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> momentMs(0, static_cast<int>(kLongestRun.count()));
    WriterTally tallies[] = {{"capture pump"}, {"take device"}};

    for (int i = 0; i < kills; ++i) {
        WriterTally& tally = tallies[i % 2];
        const char* writer = i % 2 == 0 ? "pump" : "device";
        const std::string take = dir + "/take-" + std::to_string(i) + ".wav";
        const auto moment = std::chrono::milliseconds(momentMs(rng));
        progress->reset();
        const pid_t pid = spawnRecorder(writer, take, progressPath);
        const Start start = pid > 0 ? waitUntilRecording(pid, *progress) : Start::Exited;
        if (start != Start::Recording) {
            if (start == Start::TooSlow)
                killAndReap(pid);
            ++tally.neverStarted;
            std::printf("kill %d (%s): the recorder never began its take\n", i, tally.name);
            continue;
        }
        std::this_thread::sleep_for(moment);
        const std::int64_t captured = progress->framesNow();
        killAndReap(pid);
        ++tally.killed;

        const std::optional<std::int64_t> app = appFrames(take);
        const std::optional<std::int64_t> native = nativeFrames(take);
        const double capturedMs = 1000.0 * static_cast<double>(captured) / kRate;
        if (!app || !native) {
            ++tally.bad;
            std::printf("kill %d (%s) after %.0f ms captured: the take does not read (app reader %s, native reader %s)\n",
                        i, tally.name, capturedMs, app ? "reads it" : "refuses it", native ? "reads it" : "refuses it");
        } else {
            ++tally.readable;
            const std::int64_t held = std::min(*app, *native);
            const double shortfallMs = std::max(0.0, 1000.0 * static_cast<double>(captured - held) / kRate);
            tally.worstShortfallMs = std::max(tally.worstShortfallMs, shortfallMs);
            if (shortfallMs > kAllowedShortfallMs) {
                ++tally.bad;
                std::printf("kill %d (%s): %.0f ms captured, the take holds %.0f ms\n", i, tally.name, capturedMs,
                            1000.0 * static_cast<double>(held) / kRate);
            }
        }
        std::filesystem::remove(take);
        if ((i + 1) % 20 == 0) {
            std::printf("%d kills\n", i + 1);
            std::fflush(stdout);
        }
    }

    WriterTally all{"all"};
    for (const WriterTally& t : tallies) {
        std::printf("%-12s takes killed %d, takes readable %d, worst shortfall %.0f ms, unreadable or short %d",
                    t.name, t.killed, t.readable, t.worstShortfallMs, t.bad);
        if (t.neverStarted)
            std::printf(", recorders that never began %d", t.neverStarted);
        std::printf("\n");
        all.killed += t.killed;
        all.readable += t.readable;
        all.bad += t.bad;
        all.neverStarted += t.neverStarted;
        all.worstShortfallMs = std::max(all.worstShortfallMs, t.worstShortfallMs);
    }
    std::printf("takes killed %d, takes readable %d, worst shortfall %.0f ms\n", all.killed, all.readable,
                all.worstShortfallMs);
    // No take killed means nothing was shown: that counts as every take failing.
    const double ratio = all.killed > 0 ? static_cast<double>(all.bad) / all.killed : 1.0;
    std::printf("take-crash: ratio %.3f (goal 0.0)\n", ratio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int kills = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The rig of the benchmark tree; started here when none runs, and then stopped again.
    setenv("AUDIO_RIG_RECORD", TAKE_CRASH_RIG_RECORD, 1);
    const std::string rig = std::string("'") + TAKE_CRASH_RIG_SCRIPT + "'";
    const bool running = std::system((rig + " env >/dev/null 2>&1").c_str()) == 0;
    if (!running && std::system((rig + " start >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "take-crash: the audio rig did not start\n");
        return 2;
    }
    char pattern[] = "/tmp/take-crash-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    const int rc = dir ? run(dir, kills) : 2;
    if (dir)
        std::filesystem::remove_all(dir);
    if (!running)
        std::system((rig + " stop").c_str());
    return rc;
}
