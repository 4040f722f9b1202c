#pragma once
// The scripted test backend (Backend::Custom). Never in the default order: tests choose it with an
// explicit order or setDefaultBackendOrderOverride(). Tests script its device lists and failures
// and drive its streams by hand: run frames through the callbacks and inject notifications.

#include "audio_io/result.h"
#include "audio_io/types.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace audio_io::testing {

struct TestDevice {
    std::string name;
    int channels = 2;
    int nativeRate = 48000;
    bool isDefault = false;
};

class TestStreamState;

// A test's handle on a stream opened on the test backend; it stays valid after the stream closes.
class TestStream {
public:
    explicit TestStream(std::shared_ptr<TestStreamState> state);

    const StreamConfig& config() const;
    int sampleRate() const;
    int framesPerPeriod() const;
    int nativeCaptureChannels() const;
    bool isRunning() const;
    bool isClosed() const;
    bool hasFailed() const;

    // Plays the device's part: calls the data callback period by period for `frames` frames.
    // `input` holds frames × the capture device's native channel count; missing samples are
    // zeros. `output`, when given, receives frames × playback channels. Answers the number of
    // frames run: 0 when the stream is not running, has failed or is closed.
    std::size_t run(std::size_t frames, std::span<const float> input = {},
                    std::vector<float>* output = nullptr);

    // Plays the backend's part: Stopped marks the running stream failed for good (reported once,
    // never while stopped by its owner); every other kind is passed on while the stream is open.
    void inject(Notification kind);

private:
    std::shared_ptr<TestStreamState> m_state;
};

class TestBackend {
public:
    static TestBackend& instance();

    // Empty lists, no scripted failures, no streams remembered.
    void reset();

    void setDevices(Direction direction, std::vector<TestDevice> devices);
    // Contexts made on the test backend fail with this result while it is not Success.
    void setCreateResult(Result result);
    // Device enumeration (and so every open) fails with this result while it is not Success.
    void setEnumerationResult(Result result);
    // The next open (after its checks of the config and the ids) fails with `result`, once.
    void failNextOpen(Result result);
    // The next start of any test stream fails with `result`, once.
    void failNextStart(Result result);
    // While held, opens wait on their own thread until the hold ends: an open that is still
    // under way when the test acts.
    void holdOpens(bool held);

    // Streams opened since the last reset, oldest first.
    std::vector<TestStream> streams() const;
    TestStream lastStream() const;

private:
    TestBackend() = default;
};

} // namespace audio_io::testing
