// The recorder the take-crash benchmark kills: records the audio rig's default input into a take
// through one of the two writers of recordings ("pump": the recording service's capture pump on a
// capture stream opened as the Linux capture facility opens it; "device": the native take device)
// and keeps, in a shared file, the frames captured since the take began, until it is killed.
// Usage: take_crash_recorder pump|device <take.wav> <progress file>

#include "take_crash_progress.h"

#include "platform/capture_pump.h"

#include "pitchwell.h"

#include "audio_io/context.h"
#include "audio_io/stream.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;

TakeCrashProgress* g_progress = nullptr;
std::atomic<bool> g_counting{false};

struct PumpFeed {
    CapturePump* pump;

    // The pump's own callback, then the count: nothing locks or allocates here either.
    static void onData(void* user, float* out, const float* in, std::uint32_t frames)
    {
        CapturePump::onData(static_cast<PumpFeed*>(user)->pump, out, in, frames);
        if (g_counting.load(std::memory_order_acquire))
            g_progress->addFrames(frames);
    }
};

[[noreturn]] void waitForTheKill()
{
    for (;;)
        ::pause();
}

int recordThroughPump(const std::string& take)
{
    std::unique_ptr<audio_io::Context> context;
    if (audio_io::Context::create(context) != audio_io::Result::Success)
        return 2;
    CapturePump pump(CaptureFormat{CaptureSampleFormat::Pcm16, kRate, 1}, nullptr);
    PumpFeed feed{&pump};
    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Capture;
    config.captureChannels = 1;
    config.sampleRate = kRate;
    config.periodFrames = kRate / 100;
    config.onData = &PumpFeed::onData;
    config.user = &feed;
    std::unique_ptr<audio_io::Stream> stream;
    if (context->open(config, stream) != audio_io::Result::Success || !stream)
        return 2;
    pump.startThread();
    if (stream->start() != audio_io::Result::Success)
        return 2;
    pump.startRecording(take);
    // Frames that arrive between the pump's start and this line are written but not counted: the
    // count never runs ahead of the take.
    g_counting.store(true, std::memory_order_release);
    g_progress->markReady();
    waitForTheKill();
}

int recordThroughDevice(const std::string& take)
{
    if (sd_create() != 0 || sd_start(nullptr, take.c_str(), nullptr, 0) != 0)
        return 2;
    g_progress->markReady();
    // The device counts its frames itself; copied every 2 ms, the count trails by at most that.
    for (;;) {
        SdState state{};
        if (sd_get_state(&state) == 0)
            g_progress->setFrames(state.recordedFrames);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: take_crash_recorder pump|device <take.wav> <progress file>\n");
        return 2;
    }
    g_progress = TakeCrashProgress::map(argv[3]);
    if (!g_progress)
        return 2;
    try {
        if (std::strcmp(argv[1], "pump") == 0)
            return recordThroughPump(argv[2]);
        if (std::strcmp(argv[1], "device") == 0)
            return recordThroughDevice(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "take_crash_recorder: %s\n", error.what());
    }
    return 2;
}
