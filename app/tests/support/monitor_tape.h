#pragma once
// For the app's rig tests: the sink's monitor recorded into memory allocated up front, and a poll
// that keeps Qt's events running (players' ticks and coroutines need them) while it waits.

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rigtest {

// Stereo frames at the rig's rate; onData is the capture stream's callback. Its clock tells a
// RigWatch when the deliveries came late.
struct Tape {
    explicit Tape(double seconds, int rate = kRigRate) : data(static_cast<std::size_t>(seconds * rate) * 2), clock(rate) {}

    static void onData(void* user, float*, const float* in, std::uint32_t n)
    {
        auto* t = static_cast<Tape*>(user);
        const std::size_t at = t->frames.load(std::memory_order_relaxed);
        const std::size_t take = std::min<std::size_t>(n, t->data.size() / 2 - at);
        std::copy_n(in, take * 2, t->data.begin() + static_cast<std::ptrdiff_t>(2 * at));
        t->frames.store(at + take, std::memory_order_release);
        t->clock.delivered(n);
    }

    std::size_t recorded() const { return frames.load(std::memory_order_acquire); }
    // The left channel of the first `count` frames.
    std::vector<float> left(std::size_t count) const { return channelOf(data, 2, 0, count); }

    std::vector<float> data;
    std::atomic<std::size_t> frames{0};
    CaptureClock clock;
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

// Runs Qt's event loop in 20 ms slices (deferred deletions included) until done holds or limitMs
// passed.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QEventLoop slice;
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

// Waits until `seconds` more have been recorded; false when they do not come within `limit`.
inline bool recordMore(const Tape& tape, double seconds, std::chrono::milliseconds limit)
{
    const std::size_t until = tape.recorded() + static_cast<std::size_t>(seconds * tape.clock.rate());
    return waitFor([&] { return tape.recorded() >= until; }, limit);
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

// Points this process at the rig and records its monitor into `tape` from now on: "" when it
// records, else why not.
inline std::string recordTheRig(std::unique_ptr<audio_io::Context>& context, Tape& tape,
                                std::unique_ptr<audio_io::Stream>& stream)
{
    if (std::string error = audio_io_test::useAudioRig(); !error.empty())
        return error;
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    if (audio_io::Context::create(context, pulse) != audio_io::Result::Success)
        return "no PulseAudio context on the rig";
    stream = recordMonitor(*context, tape, tape.clock.rate());
    return stream ? "" : "the monitor does not record";
}

} // namespace rigtest
