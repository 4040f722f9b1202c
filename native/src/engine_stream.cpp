/*
 * Shared steps for opening a stream and reporting how it went. listedDevice settles which device
 * to ask for, and the record functions write the outcome into EngineStatus. Each outcome is one
 * update call, so a reader never sees a new lifecycle with an old code. The lifecycle values
 * written here are 1 running, 2 restarting and 3 failed.
 */
#include "engine_stream.h"

namespace pitchwell {

namespace {

void recordFailure(EngineStatus& status, int code, int raw)
{
    status.update([&](TnStatus& s) {
        s.lifecycle = 3;
        s.code = code;
        s.backendResult = raw;
    });
}

} // namespace

int createEngineContext(std::unique_ptr<audio_io::Context>& context, EngineStatus& status)
{
    const audio_io::Result r = audio_io::Context::create(context);
    if (r == audio_io::Result::Success)
        return PW_OK;
    recordFailure(status, PW_CONTEXT_FAILED, audio_io::toInt(r));
    return PW_CONTEXT_FAILED;
}

std::optional<audio_io::DeviceId> listedDevice(audio_io::Context& context, DeviceList& devices,
                                               audio_io::Direction direction, int (*mapResult)(int),
                                               const std::string& idText)
{
    const std::optional<audio_io::DeviceId> id = audio_io::parseIdText(idText);
    // The order matters: text that doesn't parse skips the enumeration, and contains must search
    // the list that refresh has just replaced. A negative answer from refresh counts as failure.
    if (id && devices.refresh(context, direction, mapResult) >= 0 && devices.contains(*id))
        return id;
    return std::nullopt;
}

bool restartsStream(audio_io::Notification kind)
{
    return kind == audio_io::Notification::Stopped || kind == audio_io::Notification::Rerouted
        || kind == audio_io::Notification::InterruptionEnded;
}

int recordStreamFailure(EngineStatus& status, audio_io::Result result, int (*mapResult)(int))
{
    const int raw = audio_io::toInt(result);
    const int code = mapResult(raw);
    recordFailure(status, code, raw);
    return code;
}

void recordStreamRunning(EngineStatus& status, const audio_io::Stream& stream, bool onRequested)
{
    // Asked before the status lock is taken.
    const int rate = stream.sampleRate();
    const int channels = stream.deviceChannels();
    status.update([&](TnStatus& s) {
        s.lifecycle = 1;
        s.code = 0;
        s.backendResult = 0;
        s.sampleRate = rate;
        s.deviceValue = channels;
        s.usedDefaultDevice = onRequested ? 0 : 1;
    });
}

void recordStreamRestarting(EngineStatus& status)
{
    // Rate, channels and the default-device flag keep their last values until recordStreamRunning
    // replaces them.
    status.update([](TnStatus& s) {
        s.lifecycle = 2;
        s.code = 0;
        s.backendResult = 0;
    });
}

} // namespace pitchwell
