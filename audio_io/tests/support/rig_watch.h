#pragma once
// Tells the rig's faults from the product's. On a starved machine the rig's server asks a playback
// stream for audio it does not have yet and plays silence in its place (an underrun, which its log
// names), or a recording's callbacks come late: everything heard after such a moment moves, through
// no fault of what played it. A watch collects these for one run; a run is made again only when the
// product's checks failed and the watch saw the rig disturbed, a bounded number of times.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rigtest {

// Fed by a capture callback with the frames it brought: how far the deliveries fell behind the
// wall clock at their worst. Safe on the device thread.
class CaptureClock
{
public:
    explicit CaptureClock(int rate) : m_rate(rate) {}

    void delivered(std::size_t frames);
    // The longest the deliveries ran behind their own best pace since the last restart, in ms.
    double worstLateMs() const;
    void restart();
    int rate() const { return m_rate; }

private:
    const int m_rate;
    std::atomic<std::int64_t> m_startNs{0};
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<std::int64_t> m_bestAheadNs{INT64_MIN};
    std::atomic<std::int64_t> m_worstLateNs{0};
};

struct Disturbance {
    std::vector<std::string> underruns; // the server's log lines naming an underrun
    double captureLateMs = 0;           // how late the watched recording's callbacks came at worst

    // A recording may come up to this late without the rig counting as disturbed.
    static constexpr double kLateMs = 150;

    bool any() const { return !underruns.empty() || captureLateMs > kLateMs; }
    // How many times the rig may have moved what was heard: each underrun and a late recording.
    int moves() const { return int(underruns.size()) + (captureLateMs > kLateMs ? 1 : 0); }
    std::string describe() const;
};

// Watches the rig from its construction on: the server's log (tools/audio-rig starts it logging
// underruns) and, when given, a recording's capture clock.
class RigWatch
{
public:
    explicit RigWatch(CaptureClock* capture = nullptr);

    // What disturbed the rig since the watch began, up to now.
    Disturbance seen() const;

private:
    std::string m_log;
    std::uintmax_t m_from = 0;
    CaptureClock* m_capture;
};

// The attempts at one run. again() after each: true when the run is to be made again, which is only
// when the product's checks did not hold, the rig says it was disturbed and attempts are left; it
// says so on stdout. Otherwise the caller asserts on this attempt's run.
class RigAttempts
{
public:
    explicit RigAttempts(int most) : m_most(most) {}

    int attempt() const { return m_attempt; }
    bool last() const { return m_attempt >= m_most; }
    bool again(bool held, const Disturbance& disturbance, const std::string& what);
    // Every attempt failed with the rig disturbed: the failure is the machine's, not the product's.
    bool starved() const { return m_starved; }

private:
    int m_most;
    int m_attempt = 1;
    bool m_starved = false;
};

// Ends the test (or the void helper it is in) as skipped when the rig starved every attempt. A
// machine too busy to play sound in time can neither pass nor fail what was heard; an undisturbed
// attempt still asserts everything, so a misplacing product fails on any machine that is not starved.
#define RIG_SKIP_IF_STARVED(attempts)                                                                          \
    do {                                                                                                       \
        if ((attempts).starved())                                                                              \
            GTEST_SKIP() << "the rig was disturbed in every attempt: the machine is too busy to judge the sound"; \
    } while (false)

} // namespace rigtest
