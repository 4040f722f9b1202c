#pragma once

#include "platform/microphone_recording.h"
#include "platform/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Carries what a capture device delivers away from its callback: the callback only copies
// samples into a lock-free ring; a pump thread drains the ring into the WAV file being recorded
// (header sizes patched after every half second of audio and when it stops) and into raw chunks
// for the stream. Samples the ring had no room for are replaced by silence, so files and chunk
// counts keep the device's timeline.
class CapturePump
{
public:
    // Called on the pump thread with the bytes of one drain (format of the capture).
    using ChunkSink = std::function<void(std::vector<std::uint8_t> bytes)>;

    // Seconds of audio the ring holds while the pump is held up (a slow disk).
    static constexpr int kRingSeconds = 4;

    CapturePump(CaptureFormat format, ChunkSink sink);
    ~CapturePump(); // shutdown(), errors swallowed
    CapturePump(const CapturePump&) = delete;
    CapturePump& operator=(const CapturePump&) = delete;

    // The device callback (audio_io DataCallback): no locks, no allocation.
    static void onData(void* user, float* out, const float* in, std::uint32_t frames);

    void startThread();
    // Opens path and writes what arrives from now on; throws CaptureError when it cannot.
    void startRecording(const std::string& path);
    // Writes what is still in the ring, patches the header and closes the file; throws
    // CaptureError when a write failed. Nothing happens when no recording runs.
    void stopRecording();
    bool isRecording() const;
    void setStreaming(bool on);
    // Stops the pump thread after a last drain and completes any recording.
    void shutdown();

    std::int64_t droppedSamples() const { return m_droppedTotal.load(std::memory_order_relaxed); }

private:
    void run();
    void drainLocked();
    void writeLocked(const float* samples, std::size_t count, std::vector<std::uint8_t>* chunk);
    void finishRecordingLocked();

    const CaptureFormat m_format;
    const ChunkSink m_sink;
    SpscRing<float> m_ring;
    std::atomic<std::uint32_t> m_signal{0};
    std::atomic<std::int64_t> m_droppedPending{0};
    std::atomic<std::int64_t> m_droppedTotal{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    // Consumer side, shared by the pump thread and the caller's thread.
    mutable std::mutex m_mutex;
    std::vector<float> m_scratch;
    std::vector<std::uint8_t> m_bytes;
    bool m_streaming = false;
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_sizedBytes = 0; // what the header on disk declares
    std::string m_writeError;
};
