#pragma once
// What every backend implements, and the checks and device resolution that all of them share.

#include "audio_io/result.h"
#include "audio_io/stream.h"
#include "audio_io/types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio_io {

// A device as its backend lists it.
struct BackendDevice {
    std::string name;
    bool isDefault = false;
    int channels = 0;
    int nativeRate = 0;
    std::vector<int> rates; // rates the device accepts; empty: any
    int handle = -1;        // the backend's own reference (RtAudio's device index)
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual Backend id() const = 0;
    // A fresh enumeration, in the backend's order.
    virtual Result list(Direction direction, std::vector<BackendDevice>& out) = 0;
    virtual Result open(const StreamConfig& config, std::unique_ptr<Stream>& out) = 0;
};

std::vector<Device> devicesWithIds(const std::vector<BackendDevice>& list);

// Everything an open needs once the config is checked and its devices are found.
struct OpenPlan {
    StreamConfig config;
    std::optional<BackendDevice> capture;
    std::optional<BackendDevice> playback;
    Device captureDevice;
    Device playbackDevice;
    int sampleRate = 0;
    int framesPerPeriod = 0;
    int openCaptureChannels = 0; // what the device is opened with (native count for a downmix)
    int bufferPeriods = 0;

    bool hasCapture() const { return capture.has_value(); }
    bool hasPlayback() const { return playback.has_value(); }
};

// Error for a malformed config: a direction's channel count outside 1..32, no period, no data
// callback, a negative rate.
Result checkConfig(const StreamConfig& config);

// Checks the config, finds its devices in fresh lists of both directions and checks channel
// counts and the rate against them.
Result planOpen(const StreamConfig& config, const std::vector<BackendDevice>& captureList,
                const std::vector<BackendDevice>& playbackList, OpenPlan& plan);

StreamInfo infoFromPlan(const OpenPlan& plan);

} // namespace audio_io
