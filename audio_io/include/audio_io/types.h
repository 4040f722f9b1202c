#pragma once
// Plain types shared by contexts, streams and backends.

#include "audio_io/device_id.h"

#include <cstdint>
#include <optional>
#include <string>

namespace audio_io {

// Numbering of the audio library that the native engines report (`sd_backend`).
enum class Backend : int {
    PulseAudio = 7,
    Alsa = 8,
    Jack = 9,
    Custom = 13, // the scripted test backend
    Null = 14,
};

enum class Direction { Capture, Playback };

enum class StreamKind { Capture, Playback, Duplex };

enum class Notification {
    Started,
    Stopped, // the running stream failed for good; the layer has stopped calling onData
    Rerouted,
    InterruptionBegan,
    InterruptionEnded,
    Unlocked,
};

struct Device {
    DeviceId id;
    std::string name; // UTF-8, as the backend reports it
    bool isDefault = false;
    int channels = 0;   // native channel count in the list's direction
    int nativeRate = 0; // Hz

    bool operator==(const Device&) const = default;
};

// Runs on a device thread: no locks, no allocation, no logging. `out` holds `frames` interleaved
// frames of the playback channel count (null for capture), `in` those of the capture channel
// count (null for playback).
using DataCallback = void (*)(void* user, float* out, const float* in, std::uint32_t frames);
// Runs on a layer thread that holds none of the engines' locks.
using NotificationCallback = void (*)(void* user, Notification kind);

// Limit of channels per direction.
inline constexpr int kMaxChannels = 32;
// Periods of playback audio the layer lets the server hold when the config leaves it at 0.
inline constexpr int kDefaultBufferPeriods = 4;

struct StreamConfig {
    StreamKind kind = StreamKind::Capture;
    std::optional<DeviceId> captureId;  // none: the capture default
    std::optional<DeviceId> playbackId; // none: the playback default
    int captureChannels = 1;  // 1 from a multi-channel device is the average of its channels
    int playbackChannels = 2;
    int sampleRate = 0;   // 0: the device's own rate (the playback device's for duplex)
    int periodMs = 0;     // used when periodFrames is 0
    int periodFrames = 0;
    int bufferPeriods = 0; // playback buffering asked of the server; 0: kDefaultBufferPeriods
    DataCallback onData = nullptr;
    NotificationCallback onNotification = nullptr; // may be null
    void* user = nullptr;
};

const char* backendName(Backend b);
const char* notificationName(Notification n);

} // namespace audio_io
