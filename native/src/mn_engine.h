#pragma once
// The process's metronome engine: one playback device whose data callback runs the click
// scheduler, the stored device id and configuration, the playback-device list, a status record and
// a watchdog thread that reopens a lost device.
//
// Threads and locks: the exports call in under the family lock; every post to the scheduler's
// command ring happens under the start lock (one producer); the data callback takes no lock and
// reaches the scheduler only through the ring; the notification callback only raises the restart
// flag. Lock order: family, start, then device-list or status.

#include "click_scheduler.h"
#include "device_list.h"
#include "engine_status.h"
#include "pitchwell.h"

#include "audio_io/context.h"
#include "audio_io/stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pitchwell {

class MnEngine {
public:
    static constexpr int kPeriodMs = 6;
    // Periods the server may hold: a busy machine must not starve the device into underruns,
    // which shift every later click.
    static constexpr int kBufferPeriods = 16;
    static constexpr int kWatchdogWaitMs = 50;

    // 0, or -10 when the audio context could not be made (then `out` stays empty).
    static int build(std::unique_ptr<MnEngine>& out);

    // Ends the watchdog and closes the device without the stop fade.
    ~MnEngine();
    MnEngine(const MnEngine&) = delete;
    MnEngine& operator=(const MnEngine&) = delete;

    void configure(const MnConfig& config);
    int start(const MnConfig& config, const char* idText);
    void stop();
    void pause();
    void resume();
    void setTempo(std::int64_t microBpm);
    void setMasterGain(double gain);
    int selectDevice(const char* idText);
    bool snapshot(MnSnapshot& out) const { return m_scheduler.readSnapshot(out); }
    MnStatus status() const { return m_status.copy(); }
    int refreshDevices();
    int device(int index, MnDevice& out) const { return m_devices.record(index, out); }

    // One watchdog round without its wait; the thread runs one every 50 ms, tests without the
    // thread run them by hand.
    void watchdogRound();

    // Rounds the watchdog thread has finished, waits included; tests wait on it to know that a
    // notification raised before has been handled.
    std::uint64_t watchdogRounds() const { return m_watchdogRounds.load(std::memory_order_acquire); }

    // Tests only: the scheduler, to observe its clicks (set before the device runs).
    ClickScheduler& schedulerForTesting() { return m_scheduler; }

private:
    MnEngine() = default;

    int openPlayback(const std::string& idText);
    void postStart(const MnConfig& config);
    void post(const ClickScheduler::Command& command);
    void watchdogLoop();

    static void onData(void* user, float* out, const float* in, std::uint32_t frames);
    static void onNotification(void* user, audio_io::Notification kind);

    ClickScheduler m_scheduler;
    std::unique_ptr<audio_io::Context> m_context; // under the start lock
    std::unique_ptr<audio_io::Stream> m_stream;   // under the start lock
    int m_channels = 2;
    std::string m_storedId;  // under the start lock
    MnConfig m_storedConfig{}; // under the start lock
    DeviceList m_devices;
    EngineStatus m_status;
    std::mutex m_startMutex;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_restart{false};
    std::atomic<std::uint64_t> m_watchdogRounds{0};
    std::thread m_watchdog;
};

// Tests only: engines built while this is on start no watchdog thread; the test runs
// watchdogRound() itself.
void setManualMetronomeWatchdogForTesting(bool manual);

// Tests only: the engine the exports drive, or null. Valid until mn_destroy.
MnEngine* metronomeEngineForTesting();

} // namespace pitchwell
