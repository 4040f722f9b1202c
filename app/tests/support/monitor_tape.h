#pragma once
// For the app's rig tests: the sink's monitor recorded into memory allocated up front, and a poll
// that keeps Qt's events running (players' ticks and coroutines need them) while it waits.

#include "audio_io/context.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace rigtest {

// Stereo frames at the rig's rate; onData is the capture stream's callback.
struct Tape {
    Tape(double seconds, int rate) : data(static_cast<std::size_t>(seconds * rate) * 2) {}

    static void onData(void* user, float*, const float* in, std::uint32_t n)
    {
        auto* t = static_cast<Tape*>(user);
        const std::size_t at = t->frames.load(std::memory_order_relaxed);
        const std::size_t take = std::min<std::size_t>(n, t->data.size() / 2 - at);
        std::copy_n(in, take * 2, t->data.begin() + static_cast<std::ptrdiff_t>(2 * at));
        t->frames.store(at + take, std::memory_order_release);
    }

    std::size_t recorded() const { return frames.load(std::memory_order_acquire); }

    std::vector<float> data;
    std::atomic<std::size_t> frames{0};
};

template<class Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Records the default input (the sink's monitor on the rig) in stereo into `tape` and waits until a
// quarter second has come in; null when it does not open, start or deliver.
inline std::unique_ptr<audio_io::Stream> recordMonitor(audio_io::Context& context, Tape& tape, int rate)
{
    audio_io::StreamConfig capture;
    capture.kind = audio_io::StreamKind::Capture;
    capture.captureChannels = 2;
    capture.periodFrames = 1'024;
    capture.onData = &Tape::onData;
    capture.user = &tape;
    std::unique_ptr<audio_io::Stream> stream;
    if (context.open(capture, stream) != audio_io::Result::Success || stream->start() != audio_io::Result::Success)
        return nullptr;
    if (!waitFor([&] { return tape.recorded() >= static_cast<std::size_t>(rate / 4); }, std::chrono::seconds(20)))
        return nullptr;
    return stream;
}

} // namespace rigtest
