/*
 * Lists and opens PulseAudio, ALSA and JACK devices through RtAudio, one backend object per API.
 * Every listing and every open goes through one process-wide lock, and an open lists afresh under
 * that lock, because a device handle is only an index into RtAudio's latest list. The factory
 * hands out a backend only after a trial listing has found a device. Streams get an RtAudio object
 * of their own, so the one held here serves listing alone.
 */
#include "rtaudio_backend.h"

#include "alsa_support.h"
#include "pulse_probe.h"
#include "rtaudio_stream.h"

#include <RtAudio.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace audio_io {

namespace {

// RtAudio keeps its PulseAudio device list in process-wide state that every enumeration
// rewrites and that openStream indexes, so enumerations and opens of all contexts take turns.
// Device callbacks never take it.
std::mutex& rtAudioMutex()
{
    static std::mutex m;
    return m;
}

std::optional<RtAudio::Api> apiFor(Backend b)
{
    switch (b) {
    case Backend::PulseAudio: return RtAudio::LINUX_PULSE;
    case Backend::Alsa: return RtAudio::LINUX_ALSA;
    case Backend::Jack: return RtAudio::UNIX_JACK;
    default: return std::nullopt;
    }
}

bool compiled(RtAudio::Api api)
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// Prefers RtAudio's own choice, then 48000 if it is listed or nothing is, then the last rate
// listed. Without a preference, {44100, 48000, 96000} gives 48000 and {22050, 44100} gives 44100.
// The empty case must return before back() is reached.
int nativeRateOf(const RtAudio::DeviceInfo& info)
{
    if (info.preferredSampleRate > 0)
        return static_cast<int>(info.preferredSampleRate);
    if (std::find(info.sampleRates.begin(), info.sampleRates.end(), 48000u) != info.sampleRates.end()
        || info.sampleRates.empty())
        return 48000;
    return static_cast<int>(info.sampleRates.back());
}

class RtAudioBackend final : public DeviceBackend {
public:
    RtAudioBackend(Backend which, RtAudio::Api api)
        : m_which(which)
        , m_api(api)
        , m_rt(std::make_unique<RtAudio>(api))
    {
        m_rt->showWarnings(false);
    }

    Backend id() const override { return m_which; }

    // One pass fills both directions. It takes the lock itself, and the mutex is not recursive, so
    // code that already holds it must call enumerateLocked instead.
    Result listBoth(std::vector<BackendDevice>& capture, std::vector<BackendDevice>& playback)
    {
        std::lock_guard lock(rtAudioMutex());
        return enumerateLocked(capture, playback);
    }

    Result list(Direction direction, std::vector<BackendDevice>& out) override
    {
        std::vector<BackendDevice> capture;
        std::vector<BackendDevice> playback;
        if (Result r = listBoth(capture, playback); r != Result::Success)
            return r;
        // `out` is written only on success; after a failed listing the caller's vector is as it
        // was.
        out = direction == Direction::Capture ? std::move(capture) : std::move(playback);
        return Result::Success;
    }

    Result open(const StreamConfig& config, std::unique_ptr<Stream>& out) override
    {
        if (Result r = checkConfig(config); r != Result::Success)
            return r;
        // Held from the listing to the end of the open: another enumeration in between could
        // renumber the devices and make the plan's handles point elsewhere.
        std::lock_guard lock(rtAudioMutex());
        std::vector<BackendDevice> capture;
        std::vector<BackendDevice> playback;
        if (Result r = enumerateLocked(capture, playback); r != Result::Success)
            return r;
        OpenPlan plan;
        if (Result r = planOpen(config, capture, playback, plan); r != Result::Success)
            return r;
        const Result r = openRtAudioStream(m_api, plan, out);
        // Success and the specific failures go back as they are. Only the general Error is worth a
        // second listing, which can show that a device has vanished.
        if (r != Result::Error)
            return r;
        // Gone between the list and the open?
        if (enumerateLocked(capture, playback) != Result::Success)
            return Result::Unavailable;
        // Compares names, since indices may have shifted between the two listings. A direction the
        // plan does not use counts as listed.
        auto listed = [](const std::vector<BackendDevice>& list, const std::optional<BackendDevice>& d) {
            return !d || std::any_of(list.begin(), list.end(), [&](const BackendDevice& x) { return x.name == d->name; });
        };
        return listed(capture, plan.capture) && listed(playback, plan.playback) ? r : Result::NoDevice;
    }

private:
    // Caller holds rtAudioMutex().
    Result enumerateLocked(std::vector<BackendDevice>& capture, std::vector<BackendDevice>& playback)
    {
        // open passes the same vectors twice; without clearing, the second listing would still
        // contain devices that have gone.
        capture.clear();
        playback.clear();
        if (m_api == RtAudio::LINUX_PULSE) {
            // The probe's answer is returned unchanged, before RtAudio is asked for any device.
            if (Result r = probePulseServer(); r != Result::Success)
                return r;
        }
        try {
            const unsigned int count = m_rt->getDeviceCount();
            for (unsigned int i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo info = m_rt->getDeviceInfo(i);
                // A skipped device still uses up its index: if device 1 cannot be probed, devices
                // 0 and 2 keep the handles 0 and 2 that openStream expects.
                if (!info.probed)
                    continue;
                const int rate = nativeRateOf(info);
                std::vector<int> rates(info.sampleRates.begin(), info.sampleRates.end());
                // A device with both directions enters both lists, under the same handle and with
                // the same rates.
                if (info.inputChannels > 0)
                    capture.push_back(BackendDevice{info.name, info.isDefaultInput,
                                                    static_cast<int>(info.inputChannels), rate, rates,
                                                    static_cast<int>(i)});
                if (info.outputChannels > 0)
                    playback.push_back(BackendDevice{info.name, info.isDefaultOutput,
                                                     static_cast<int>(info.outputChannels), rate, rates,
                                                     static_cast<int>(i)});
            }
        } catch (...) {
            // The lists may be partly filled by now, so callers must not use them unless the
            // result is Success.
            return Result::Unavailable;
        }
        return Result::Success;
    }

    const Backend m_which;
    const RtAudio::Api m_api;
    std::unique_ptr<RtAudio> m_rt; // for enumeration only; each stream has its own
};

} // namespace

std::unique_ptr<DeviceBackend> makeRtAudioBackend(Backend which, Result& result)
{
    silenceBackendLibraries();
    const std::optional<RtAudio::Api> api = apiFor(which);
    // Must be settled before the backend is built: given an API it was not compiled with,
    // RtAudio's constructor falls back to another one.
    if (!api || !compiled(*api)) {
        result = Result::DeviceTypeNotSupported;
        return nullptr;
    }
    auto backend = std::make_unique<RtAudioBackend>(which, *api);
    std::vector<BackendDevice> capture;
    std::vector<BackendDevice> playback;
    result = backend->listBoth(capture, playback);
    // Devices in one direction are enough; only two empty lists turn a successful listing into
    // NoDevice.
    if (result == Result::Success && capture.empty() && playback.empty())
        result = Result::NoDevice;
    if (result != Result::Success)
        return nullptr;
    return backend;
}

} // namespace audio_io
