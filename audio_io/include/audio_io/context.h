#pragma once
// An audio context: one chosen backend, its device lists and the streams opened on it.
// Each engine owns its own context; contexts are independent of each other.

#include "audio_io/result.h"
#include "audio_io/stream.h"
#include "audio_io/types.h"

#include <memory>
#include <span>
#include <vector>

namespace audio_io {

class DeviceBackend;

class Context {
public:
    // With an empty `order` the default order applies (PulseAudio, ALSA, JACK, then the null
    // backend), so creation cannot fail. With an explicit order the first backend that works is
    // taken and NoDevice is answered when none does. Real backends work when they list a device.
    static Result create(std::unique_ptr<Context>& out, std::span<const Backend> order = {});

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Backend backend() const;

    // Enumerated afresh on every call, in the backend's order.
    Result devices(Direction direction, std::vector<Device>& out);

    // Never throws; failures map to the result codes of the layer.
    Result open(const StreamConfig& config, std::unique_ptr<Stream>& out);

private:
    explicit Context(std::unique_ptr<DeviceBackend> backend);
    std::unique_ptr<DeviceBackend> m_backend;
};

// Tests only: replaces the default order (exactly; no null backend is added) for contexts
// created afterwards without an explicit order. An empty vector restores the real default.
void setDefaultBackendOrderOverride(std::vector<Backend> order);

} // namespace audio_io
