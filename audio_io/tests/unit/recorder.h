/*
 * Shared callback target for the stream tests. config() builds a stream configuration that points
 * back at the Recorder, the device thread then fills it through the two static callbacks, and the
 * test thread reads the results. Counters and flags are atomic and can be polled while the stream
 * runs; the vectors are guarded by the mutex.
 */
#pragma once
// Collects what a stream hands its owner: data callbacks and notifications.

#include "audio_io/types.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio_io_test {

struct Recorder {
    std::atomic<int> dataCalls{0};
    std::atomic<std::int64_t> frames{0};
    std::atomic<bool> sawOut{false};
    std::atomic<bool> sawIn{false};
    float outValue = 0.25f; // written to every output sample

    std::mutex mutex;
    std::vector<float> input; // everything received, interleaved
    std::vector<std::uint32_t> callFrames;
    std::vector<audio_io::Notification> notes;
    int inChannels = 1;
    int outChannels = 2;

    static void onData(void* user, float* out, const float* in, std::uint32_t n)
    {
        auto* r = static_cast<Recorder*>(user);
        {
            std::lock_guard lock(r->mutex);
            // in is null for playback streams. The sample count is frames times channels, so 480
            // stereo frames add 960 floats.
            if (in)
                r->input.insert(r->input.end(), in, in + static_cast<std::size_t>(n) * r->inChannels);
            r->callFrames.push_back(n);
        }
        if (out)
            std::fill_n(out, static_cast<std::size_t>(n) * r->outChannels, r->outValue);
        r->sawOut = r->sawOut || out != nullptr;
        r->sawIn = r->sawIn || in != nullptr;
        r->frames += n;
        // Raised last, so a thread that waits for a call number finds that call's data already
        // recorded.
        ++r->dataCalls;
    }

    static void onNote(void* user, audio_io::Notification kind)
    {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard lock(r->mutex);
        r->notes.push_back(kind);
    }

    // Takes the mutex, so the caller must not hold it.
    int count(audio_io::Notification kind)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(notes.begin(), notes.end(), kind));
    }

    // Stores the channel counts that onData() uses to size its copies, so the stream must be
    // opened with the same ones. The result holds a pointer to this object, which has to outlive
    // the stream.
    audio_io::StreamConfig config(audio_io::StreamKind kind, int captureChannels = 1, int playbackChannels = 2)
    {
        inChannels = captureChannels;
        outChannels = playbackChannels;
        audio_io::StreamConfig c;
        c.kind = kind;
        c.captureChannels = captureChannels;
        c.playbackChannels = playbackChannels;
        c.periodMs = 10;
        c.onData = &Recorder::onData;
        c.onNotification = &Recorder::onNote;
        c.user = this;
        return c;
    }
};

} // namespace audio_io_test
