#pragma once
// The process's take device: for one pass, a duplex device at 44100 Hz plays a backing track on
// the default output while the chosen input is recorded into a 16-bit mono take WAV file. The data
// callback never touches the disk: it fills the capture ring, and a writer thread moves the ring
// into the file every 8 ms, patching the header after every half second of audio, so that a take
// cut off by a crash or a power cut loses less than a second, even with what waited in the ring.
//
// Threads and locks: the exports call in under the family lock; find, start and stop also take the
// engine lock. The data callback takes no lock: it writes the ring, the backing position, the
// peak and the recorded count, and reads the muting and recording flags. The writer owns the file
// while it runs; stop and a new start join it before they touch the file.

#include "pitchwell.h"
#include "sd_capture_ring.h"

#include "audio_io/context.h"
#include "audio_io/stream.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pitchwell {

class SdEngine {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kPeriodMs = 10;
    static constexpr std::size_t kChunkSamples = 16384;
    static constexpr std::uint64_t kHeaderEveryFrames = kSampleRate / 2;
    static constexpr int kWriterWaitMs = 8;
    static constexpr int kMuteWaitMs = 40;

    // 0, or -10 when the audio context could not be made (then `out` stays empty).
    static int build(std::unique_ptr<SdEngine>& out);

    // Ends a running pass as stop() does.
    ~SdEngine();
    SdEngine(const SdEngine&) = delete;
    SdEngine& operator=(const SdEngine&) = delete;

    // The backend's number in the audio library's numbering.
    int backend() const;
    int findInputByName(const char* name, char* out, std::int32_t outLen);
    int start(const char* backingPath, const char* takePath, const char* inputIdText, std::int32_t offsetMs);
    // Milliseconds written, or -2 without a pass.
    std::int64_t stop();
    SdState state() const;

    // One writer round without its wait; the thread runs one every 8 ms, tests without the thread
    // run them by hand. False once a write failed or when no file is open.
    bool writerRound();

private:
    SdEngine() = default;

    std::int64_t stopLocked();
    void releaseBacking();
    void finishFile();
    bool writeHeader();
    void writerLoop();

    static void onData(void* user, float* out, const float* in, std::uint32_t frames);

    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream; // under the engine lock
    std::mutex m_engineMutex;

    // Set before the device starts, emptied after it closes.
    std::vector<float> m_backing;
    std::atomic<std::int64_t> m_backingFrames{0};
    std::atomic<std::int64_t> m_backingPosition{0};

    TakeCaptureRing m_ring;
    std::atomic<std::int64_t> m_recordedFrames{0};
    std::atomic<bool> m_overrun{false};
    std::atomic<double> m_inputPeak{0.0};
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_muting{false};
    std::atomic<bool> m_writerRunning{false};
    std::atomic<bool> m_writeError{false};

    // The writer's while it runs, else the engine lock's.
    std::FILE* m_file = nullptr;
    std::uint64_t m_framesWritten = 0;
    std::uint64_t m_lastHeaderFrames = 0;
    std::vector<std::int16_t> m_pcm;
    std::thread m_writer;
};

// The 16-bit take sample of a float: trunc(s × 32767) limited to the 16-bit range.
std::int16_t takeSample(float s);

// Tests only: the take file is created through `ops` instead of the real files (null restores them).
class TakeFileOps;
void setTakeFileOpsForTesting(TakeFileOps* ops);

// Tests only: engines started while this is on run no writer thread; the test runs
// writerRound() itself.
void setManualTakeWriterForTesting(bool manual);

// Tests only: the engine the exports drive, or null. Valid until sd_destroy.
SdEngine* takeDeviceForTesting();

} // namespace pitchwell
