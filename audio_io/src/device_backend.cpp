/*
 * Turns a stream config and two device lists into an OpenPlan that a backend can open without
 * further checks of its own. planOpen first validates the config alone, then resolves each needed
 * direction to a device, then settles channels, rate, period and buffering in that order, because
 * the rate may come from the resolved device. infoFromPlan later derives the stream's public
 * description from the same plan. Nothing here keeps state or touches a device.
 */
#include "device_backend.h"

#include <algorithm>
#include <cmath>

namespace audio_io {

// Ids depend on the whole list, since a repeated name gets a numbered id: of two devices called
// "USB", the second has the id of "USB #2" but still shows the name "USB". Entry i of the result
// belongs to entry i of `list`.
std::vector<Device> devicesWithIds(const std::vector<BackendDevice>& list)
{
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const BackendDevice& d : list)
        names.push_back(d.name);
    const std::vector<DeviceId> ids = deviceIdsForNames(names);
    std::vector<Device> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(Device{ids[i], list[i].name, list[i].isDefault, list[i].channels, list[i].nativeRate});
    return out;
}

Result checkConfig(const StreamConfig& c)
{
    // Duplex is neither of the two other kinds, so it sets both flags. The channel count of an
    // unused direction is not checked.
    const bool capture = c.kind != StreamKind::Playback;
    const bool playback = c.kind != StreamKind::Capture;
    auto badChannels = [](int n) { return n < 1 || n > kMaxChannels; };
    if ((capture && badChannels(c.captureChannels)) || (playback && badChannels(c.playbackChannels)))
        return Result::Error;
    if (c.periodFrames < 0 || c.periodMs < 0 || (c.periodFrames == 0 && c.periodMs == 0))
        return Result::Error;
    if (c.sampleRate < 0 || c.bufferPeriods < 0 || c.onData == nullptr)
        return Result::Error;
    return Result::Success;
}

namespace {

// Index in `list` of the device `id` names, or of the default (flagged, else the first).
Result resolve(const std::optional<DeviceId>& id, const std::vector<BackendDevice>& list,
               const std::vector<BackendDevice>& otherList, std::size_t& index)
{
    // An empty list with an id given goes on to the search below, as the device may still exist in
    // the other direction.
    if (list.empty() && !id)
        return Result::NoDevice;
    if (!id) {
        auto it = std::find_if(list.begin(), list.end(), [](const BackendDevice& d) { return d.isDefault; });
        index = it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
        return Result::Success;
    }
    const std::vector<Device> devices = devicesWithIds(list);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].id == *id) {
            index = i;
            return Result::Success;
        }
    }
    // Listed only in the other direction: the device exists but cannot do this one.
    for (const Device& d : devicesWithIds(otherList)) {
        if (d.id == *id)
            return Result::DeviceTypeNotSupported;
    }
    return Result::NoDevice;
}

bool acceptsRate(const BackendDevice& d, int rate)
{
    return d.rates.empty() || std::find(d.rates.begin(), d.rates.end(), rate) != d.rates.end();
}

} // namespace

Result planOpen(const StreamConfig& config, const std::vector<BackendDevice>& captureList,
                const std::vector<BackendDevice>& playbackList, OpenPlan& plan)
{
    if (Result r = checkConfig(config); r != Result::Success)
        return r;
    // Clears what an earlier use left behind, since hasCapture() and hasPlayback() read the
    // optionals.
    plan = OpenPlan{};
    plan.config = config;
    const bool capture = config.kind != StreamKind::Playback;
    const bool playback = config.kind != StreamKind::Capture;
    if (capture) {
        std::size_t i = 0;
        if (Result r = resolve(config.captureId, captureList, playbackList, i); r != Result::Success)
            return r;
        plan.capture = captureList[i];
        // The id is taken from the full list, as a list of this one device would lose the number
        // of a repeated name.
        plan.captureDevice = devicesWithIds(captureList)[i];
        const int native = plan.capture->channels;
        if (native < 1 || config.captureChannels > native)
            return Result::FormatNotSupported;
        // Mono capture opens every native channel so that they can be averaged: 1 from an
        // 8-channel device opens 8, while 2 from it opens 2.
        plan.openCaptureChannels = config.captureChannels == 1 ? native : config.captureChannels;
    }
    if (playback) {
        std::size_t i = 0;
        if (Result r = resolve(config.playbackId, playbackList, captureList, i); r != Result::Success)
            return r;
        plan.playback = playbackList[i];
        plan.playbackDevice = devicesWithIds(playbackList)[i];
        if (config.playbackChannels > plan.playback->channels)
            return Result::FormatNotSupported;
    }
    // A duplex stream has one rate for both directions. Left at 0 it follows the playback device,
    // and the capture device must then accept that rate too.
    plan.sampleRate = config.sampleRate;
    if (plan.sampleRate == 0)
        plan.sampleRate = playback ? plan.playback->nativeRate : plan.capture->nativeRate;
    if (plan.sampleRate <= 0 || (capture && !acceptsRate(*plan.capture, plan.sampleRate))
        || (playback && !acceptsRate(*plan.playback, plan.sampleRate)))
        return Result::FormatNotSupported;
    // periodFrames wins over periodMs. 10 ms at 44100 Hz gives 441 frames and at 11025 Hz 110.25,
    // rounded to 110; the floor of 1 keeps a very short period from becoming empty.
    plan.framesPerPeriod = config.periodFrames > 0
        ? config.periodFrames
        : std::max(1, static_cast<int>(std::lround(plan.sampleRate * (config.periodMs / 1000.0))));
    plan.bufferPeriods = config.bufferPeriods > 0 ? config.bufferPeriods : kDefaultBufferPeriods;
    return Result::Success;
}

StreamInfo infoFromPlan(const OpenPlan& plan)
{
    StreamInfo info;
    info.kind = plan.config.kind;
    info.sampleRate = plan.sampleRate;
    info.framesPerPeriod = plan.framesPerPeriod;
    info.captureDevice = plan.captureDevice;
    info.playbackDevice = plan.playbackDevice;
    // The full playback buffer in time: 480 frames times 4 periods at 48000 Hz is 40 ms. Starting
    // with 1000.0 keeps the product in floating point, so it cannot overflow an int. Without
    // playback the field keeps its default.
    if (plan.hasPlayback())
        info.outputLatencyMs = 1000.0 * plan.framesPerPeriod * plan.bufferPeriods / plan.sampleRate;
    return info;
}

} // namespace audio_io
