/*
 * Lets a test run the click scheduler without an audio device and check the frame of each click.
 * Commands built here are posted to the scheduler, and time advances only when the test asks for
 * frames to be rendered. During rendering the scheduler reports clicks to an observer, which
 * stores them in order of arrival for the test to read afterwards. Events accumulate over
 * successive runs.
 */
#pragma once
// Drives a ClickScheduler offline, block by block, and records every click it starts.

#include "click_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace clicktest {

using pitchwell::ClickScheduler;

struct Recorder : ClickScheduler::Observer {
    std::vector<ClickScheduler::ClickEvent> events;
    void onClick(const ClickScheduler::ClickEvent& event) override { events.push_back(event); }

    // Returns one of the two click streams, main or poly, in the order reported, so a test can
    // compare each with its own grid.
    std::vector<std::int64_t> frames(bool poly = false) const
    {
        std::vector<std::int64_t> out;
        for (const auto& e : events)
            if (e.poly == poly)
                out.push_back(e.frame);
        return out;
    }
};

// 120 BPM, 4/4, woodblock, levels 4, 2, 2, 2 …, full gains, no trainers.
inline MnConfig baseConfig()
{
    MnConfig c{};
    // In millionths of a BPM: 120,000,000 is 120 BPM, so a beat lasts 24,000 frames at 48 kHz.
    c.tempoMicroBpm = 120'000'000;
    c.beatsPerBar = 4;
    c.subdivision = 1;
    c.pulseGroup = 1;
    c.intervalMultiplier = 1;
    c.swing = 0.5;
    c.masterGain = 1;
    c.accentGain = 1;
    c.beatGain = 0.9;
    c.softGain = 0.5;
    c.polySound = 5;
    c.polyGain = 0.8;
    c.rampEveryBars = 1;
    std::fill(std::begin(c.beatLevels), std::end(c.beatLevels), std::uint8_t{2});
    // Must follow the fill, which sets this entry to 2 as well.
    c.beatLevels[0] = 4;
    return c;
}

inline ClickScheduler::Command command(std::uint32_t kind, const MnConfig& config = MnConfig{})
{
    ClickScheduler::Command c;
    c.kind = kind;
    c.config = config;
    return c;
}

class Driver {
public:
    explicit Driver(double rate = 48000)
    {
        m_scheduler.rebuildSamples(rate);
        m_scheduler.setObserver(&m_recorder);
    }

    void start(const MnConfig& config) { m_scheduler.post(command(ClickScheduler::Start, config)); }
    void post(const ClickScheduler::Command& c) { m_scheduler.post(c); }
    void setTempo(std::int64_t microBpm)
    {
        auto c = command(ClickScheduler::SetTempo);
        c.tempoMicroBpm = microBpm;
        m_scheduler.post(c);
    }

    // Renders `frames` in blocks of `block` (stereo); keeps the audio when asked.
    void run(std::int64_t frames, int block, std::vector<float>* audio = nullptr)
    {
        // `block` must be positive, or the loop never ends. For 1000 frames in blocks of 512 it
        // renders 512, then 488.
        m_buffer.resize(static_cast<std::size_t>(block) * 2);
        while (frames > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(frames, block));
            m_scheduler.render(m_buffer.data(), n, 2);
            if (audio != nullptr)
                audio->insert(audio->end(), m_buffer.begin(), m_buffer.begin() + 2 * n);
            frames -= n;
        }
    }

    MnSnapshot snapshot() const
    {
        MnSnapshot s{};
        // A failed read fails the test without stopping it.
        EXPECT_TRUE(m_scheduler.readSnapshot(s));
        return s;
    }

    ClickScheduler& scheduler() { return m_scheduler; }
    Recorder& recorder() { return m_recorder; }
    const std::vector<ClickScheduler::ClickEvent>& events() const { return m_recorder.events; }

private:
    ClickScheduler m_scheduler;
    Recorder m_recorder;
    std::vector<float> m_buffer;
};

} // namespace clicktest
