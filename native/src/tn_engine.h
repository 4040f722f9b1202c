#pragma once
// The process's tuner engine: a capture device feeding a lock-free ring, a worker thread that
// drains the ring into the pitch tracker and publishes its latest reading, a status record, the
// capture-device list, and restarts of a lost or rerouted device.
//
// Threads and locks: the exports call in under the family lock; the device's data callback takes
// no lock and touches only the ring, its write position and the overrun flag; the worker takes the
// start lock for each round (so an open, which resets the ring and the published reading, never
// overlaps a drain) and inside it at most one of the device-list, tracker and status locks.

#include "device_list.h"
#include "engine_status.h"
#include "pitch_tracker.h"
#include "pitchwell.h"
#include "seq_published.h"

#include "audio_io/context.h"
#include "audio_io/stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pitchwell {

class TnEngine {
public:
    static constexpr std::uint64_t kRingSamples = 32768;
    static constexpr std::size_t kChunkSamples = 8192;
    static constexpr int kPeriodMs = 10;

    // Builds an engine with a checked configuration. Answers 0, or -10 when the audio context
    // could not be made (then `out` stays empty).
    static int build(const TnConfig& config, std::unique_ptr<TnEngine>& out);

    // Stops and joins the worker, closes the device, frees the context.
    ~TnEngine();
    TnEngine(const TnEngine&) = delete;
    TnEngine& operator=(const TnEngine&) = delete;

    void configure(const TnConfig& config);
    // Opens capture on the device named by `idText` (null or unknown: the default device).
    // Answers 0 or the mapped failure code, which the status records too.
    int start(const char* idText);
    void stop();

    // The latest published reading since the device was last opened.
    bool reading(TnReading& out) const;
    TnStatus status() const;
    // The number of capture devices, or the mapped enumeration failure.
    int refreshDevices();
    int device(int index, TnDevice& out) const;

    // One worker round: a requested restart, the overrun reset and the ring drain. The worker
    // thread runs one every 3 ms; tests without the thread run them by hand.
    void workerRound();
    std::uint64_t workerRounds() const { return m_rounds.load(std::memory_order_acquire); }

private:
    explicit TnEngine(const TnConfig& config);

    int openCapture(const std::string& idText);
    int openCaptureOnce(const std::string& idText);
    void drainRing();
    void workerLoop();

    static void onData(void* user, float* out, const float* in, std::uint32_t frames);
    static void onNotification(void* user, audio_io::Notification kind);

    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream; // under the start lock
    std::string m_requestedId;                  // under the start lock
    DeviceList m_devices;
    EngineStatus m_status;
    std::mutex m_startMutex;

    // Single producer (data callback), single consumer (worker); positions count samples since
    // the device was opened.
    std::vector<float> m_ring;
    std::atomic<std::uint64_t> m_writePos{0};
    std::atomic<std::uint64_t> m_readPos{0};
    std::atomic<bool> m_overrun{false};
    std::vector<float> m_scratch; // worker only

    std::mutex m_trackerMutex;
    PitchTracker m_tracker; // under the tracker lock
    SeqPublished<TnReading> m_reading;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_capturing{false};
    std::atomic<bool> m_restartRequested{false};
    std::atomic<std::uint64_t> m_rounds{0};
    std::thread m_worker;
};

// Tests only: engines built while this is on start no worker thread; the test runs
// workerRound() itself.
void setManualTunerWorkerForTesting(bool manual);

} // namespace pitchwell
