/*
 * Gathers signs that the rig itself stumbled and decides from them whether a run is made again. A
 * capture callback feeds CaptureClock, RigWatch marks the end of the server's log when it is
 * built, and seen combines the log lines added since with the clock's worst lateness. RigAttempts
 * weighs that Disturbance against the outcome of the checks. Find the rig before building a watch,
 * as the log's folder is read only then.
 */
#include "rig_watch.h"

#include "audio_rig.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace rigtest {

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Calls must not overlap, since the loads and stores are separate steps. With 10 ms blocks
// arriving at 0, 10 and 80 ms, the recording is 10, 10 and then -50 ms ahead, so the worst
// lateness is 60 ms.
void CaptureClock::delivered(std::size_t frames)
{
    const std::int64_t now = nowNs();
    std::int64_t start = m_startNs.load(std::memory_order_relaxed);
    if (start == 0) {
        start = now;
        m_startNs.store(now, std::memory_order_relaxed);
    }
    const std::int64_t total = m_frames.fetch_add(std::int64_t(frames), std::memory_order_relaxed) + std::int64_t(frames);
    // Where the recording stands against the wall clock: ahead of it by the frames it holds.
    const std::int64_t ahead = total * 1'000'000'000 / m_rate - (now - start);
    const std::int64_t best = std::max(m_bestAheadNs.load(std::memory_order_relaxed), ahead);
    m_bestAheadNs.store(best, std::memory_order_relaxed);
    if (best - ahead > m_worstLateNs.load(std::memory_order_relaxed))
        m_worstLateNs.store(best - ahead, std::memory_order_relaxed);
}

double CaptureClock::worstLateMs() const { return double(m_worstLateNs.load()) / 1e6; }

void CaptureClock::restart()
{
    // Counted afresh from the next delivery on; a delivery racing this reset measures against a
    // pace it set itself, which can only make the worst lateness smaller.
    m_startNs.store(0);
    m_frames.store(0);
    // The lowest value lets the first delivery after a restart set the best pace, even if it is
    // negative.
    m_bestAheadNs.store(INT64_MIN);
    m_worstLateNs.store(0);
}

std::string Disturbance::describe() const
{
    std::ostringstream text;
    text << underruns.size() << " underrun(s) in the rig's log";
    for (const std::string& line : underruns)
        text << "\n    " << line;
    text << "\n  the recording's callbacks came up to " << captureLateMs << " ms late";
    return text.str();
}

RigWatch::RigWatch(CaptureClock* capture) : m_capture(capture)
{
    const std::string folder = audio_io_test::rigFolder();
    if (!folder.empty())
        m_log = folder + "/log";
    std::error_code error;
    if (!m_log.empty())
        m_from = std::filesystem::file_size(m_log, error);
    if (error)
        m_from = 0;
    if (m_capture)
        m_capture->restart();
}

Disturbance RigWatch::seen() const
{
    Disturbance disturbance;
    if (m_capture)
        disturbance.captureLateMs = m_capture->worstLateMs();
    // Opened afresh at each call, so a later call also sees lines written in the meantime. Without
    // a readable log only the capture lateness is reported.
    std::ifstream in(m_log);
    if (!in)
        return disturbance;
    in.seekg(std::streamoff(m_from));
    // "Implicit underrun of 'name'" or "Actual underrun of 'name'", from the server's native protocol.
    for (std::string line; std::getline(in, line);)
        if (line.find("underrun of '") != std::string::npos)
            disturbance.underruns.push_back(line);
    return disturbance;
}

bool RigAttempts::again(bool held, const Disturbance& disturbance, const std::string& what)
{
    if (disturbance.any() && (held || last()))
        std::cout << "[rig] attempt " << m_attempt << " of " << what << (held ? " held" : " failed")
                  << " though the rig was disturbed: " << disturbance.describe() << std::endl;
    // The last attempt is reached only through disturbed failures, so one more here means that
    // every attempt was disturbed. With three attempts, the first two such failures answer true
    // and the third answers false and sets this.
    if (!held && disturbance.any() && last())
        m_starved = true;
    if (held || !disturbance.any() || last())
        return false;
    std::cout << "[rig] attempt " << m_attempt << " of " << what << " disturbed, made again: " << disturbance.describe()
              << std::endl;
    ++m_attempt;
    return true;
}

} // namespace rigtest
