#pragma once
// The metronome's clock and mixer, run inside the playback device's data callback. Click times are
// integer frame numbers advanced by integer numerators over a common denominator with a carried
// remainder, so the clicks never drift from the device clock. Other threads reach the scheduler only
// through the command ring (one producer at a time, the engine's start lock) and read it only through
// the published snapshot. render() takes no lock, allocates nothing and does no I/O.

#include "click_synthesis.h"
#include "pitchwell.h"
#include "seq_published.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace pitchwell {

class ClickScheduler {
public:
    enum Kind : std::uint32_t {
        Start = 1,
        Stop = 2,
        Pause = 3,
        Resume = 4,
        SetTempo = 5,
        SetMasterGain = 6,
        Configure = 7,
    };

    struct Command {
        std::uint32_t kind = 0;
        std::int64_t tempoMicroBpm = 0; // SetTempo
        double gain = 0;                // SetMasterGain
        MnConfig config{};              // Start, Configure
    };

    // One click that started a voice, for tests and the benchmark (never reached through the C interface).
    struct ClickEvent {
        std::int64_t frame = 0; // frames since the last start
        std::int64_t bar = 0;
        std::int32_t beat = 0;
        std::int32_t pulse = 0;
        bool poly = false;
        int sampleIndex = 0; // 2 × sound + (accent ? 1 : 0)
        float gain = 0;
    };

    class Observer {
    public:
        virtual ~Observer() = default;
        // Called on the render thread; must not block.
        virtual void onClick(const ClickEvent& event) = 0;
    };

    enum State : std::int32_t { Stopped = 0, CountIn = 1, Running = 2, Paused = 3 };

    static constexpr int kRingSlots = 32;
    static constexpr int kVoices = 24;

    ClickScheduler();

    // The single producer. A full ring replaces its newest pending command, except that a set-tempo,
    // set-master-gain or configure never replaces a pending transport command (start, stop, pause,
    // resume): it is dropped, as the engine's stored configuration already holds its value.
    void post(const Command& command);

    // The data callback: `out` holds frames × channels interleaved samples.
    void render(float* out, int frames, int channels);

    // Only while no callback runs: settles the frame rate, switches every voice off (they would read
    // the replaced samples) and builds the twelve click samples.
    void rebuildSamples(double deviceRate);

    // Only while no callback runs (the device closed without the stop fade).
    void silenceVoices();

    // True with the latest published snapshot; false before the first render.
    bool readSnapshot(MnSnapshot& out) const { return m_snapshot.read(out); }

    // Only while no callback runs.
    void setObserver(Observer* observer) { m_observer = observer; }

    double frameRate() const { return m_frameRate; }
    const std::vector<float>& sample(int index) const { return m_samples[static_cast<std::size_t>(index)]; }

private:
    struct Voice {
        const float* sample = nullptr;
        std::int32_t length = 0;
        std::int32_t position = 0;
        float gain = 0;
        bool active = false;
    };

    // Slot claim states: the consumer takes a pending slot, or the producer takes it to replace it;
    // whoever wins, the other leaves the slot alone, so a copy is never torn.
    enum SlotState : std::uint32_t { SlotPending = 0, SlotReading = 1, SlotConsumed = 2, SlotRewriting = 3 };

    void drain();
    void carryOut(const Command& command);
    void recomputeTiming();
    void apply(const MnConfig& config, bool restart);
    void barLine();
    void startMainClick(std::int64_t offset);
    void startPolyClick(std::int64_t offset);
    void startVoice(std::int64_t offset, int sampleIndex, float gain, bool poly);
    void advancePoly();
    void mix(float* out, int frames, int channels);
    void voicesOff();
    void publish();

    std::array<std::vector<float>, kClickSampleCount> m_samples;
    double m_frameRate = 48000;

    // Command ring.
    std::array<Command, kRingSlots> m_slots{};
    std::array<std::atomic<std::uint32_t>, kRingSlots> m_slotStates{};
    std::array<std::uint32_t, kRingSlots> m_postedKinds{}; // producer side only
    std::atomic<std::uint32_t> m_writeCounter{0};
    std::atomic<std::uint32_t> m_readCounter{0};

    MnConfig m_active{};
    MnConfig m_pending{};
    bool m_pendingSet = false;
    std::int32_t m_state = Stopped;
    std::int64_t m_startCount = 0;
    std::int64_t m_framePosition = 0;

    std::int64_t m_nextClickFrame = 0;
    std::int64_t m_remainder = 0;
    std::int64_t m_lastClickFrame = 0;
    std::int64_t m_intervalLength = 1;
    std::int64_t m_straightNumerator = 0;
    std::int64_t m_longNumerator = 0;
    std::int64_t m_shortNumerator = 0;
    std::int64_t m_denominator = 1;
    std::int64_t m_tempo = 120'000'000;
    std::int64_t m_rampStartTempo = 120'000'000;

    std::int32_t m_pulse = 0;
    std::int32_t m_beat = 0;
    std::int64_t m_bar = 0;
    std::int32_t m_clickPulse = 0;
    std::int32_t m_clickBeat = 0;
    std::int64_t m_clickBar = 0;

    bool m_randomMuted = false;
    bool m_gapMuted = false;
    std::uint32_t m_random = 0x9e3779b9u;
    bool m_stopping = false;
    float m_masterGain = 0.8f;

    std::int64_t m_nextPolyFrame = 0;
    std::int64_t m_polyRemainder = 0;
    std::int64_t m_polyNumerator = 0;
    std::int64_t m_polyDenominator = 1;
    std::int32_t m_polyMade = 0;

    std::array<Voice, kVoices> m_voices{};
    Observer* m_observer = nullptr;

    SeqPublished<MnSnapshot> m_snapshot;
    std::int64_t m_publications = 0;
};

} // namespace pitchwell
