#pragma once
// Turns mono float samples into tuner readings: level statistics, decimation of high rates,
// band-limiting, NSDF period detection on half-overlapping windows, a median of 5 against octave
// glitches, note tracking with hysteresis, cents smoothing and a virtual strobe.
// Qt-free and lock-free; it allocates only when a reset changes its sizes (rate or range), never
// in feed(). The owner serialises all calls.

#include "nsdf.h"
#include "pitchwell.h"

#include <array>
#include <cstddef>
#include <vector>

namespace pitchwell {

// Analysis parameters derived at every reset.
struct PitchTrackerParams {
    double sampleRate = 44100;   // the rate in use (an unusable rate was replaced by 48000)
    int decimation = 1;          // 1..8
    double analysisRate = 44100; // sampleRate / decimation
    int windowLength = 2048;     // N, a power of two in 1024..8192
    int hop = 1024;              // N / 2
    int shortestLag = 36;
    int longestLag = 802;
};

class PitchTracker {
public:
    // Checks and stores the configuration (checkedTnConfig), then resets for 44100 Hz.
    explicit PitchTracker(const TnConfig& config);
    ~PitchTracker();
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // Resets everything for `rate`; a rate that is not finite or outside 8000..384000 Hz counts
    // as 48000. The next reading has sequence 1.
    void setSampleRate(double rate);
    // Resets everything at the current rate (after an overrun).
    void reset();

    // Checks and stores the configuration. A changed minHz or maxHz resets at the current rate;
    // otherwise a changed a4Hz or targetMidiNote only returns the strobe phase to 0.
    void configure(const TnConfig& config);
    const TnConfig& config() const;

    // Mono samples; a null buffer or a zero count is ignored. Works in steps of 4096 samples.
    void feed(const float* samples, std::size_t count);

    // False until a window was analysed since the last reset; otherwise copies the latest
    // reading into `out`.
    bool latestReading(TnReading& out) const;

    const PitchTrackerParams& params() const;

    // Input samples per feed step.
    static constexpr int kStep = 4096;

private:
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
    };
    struct Detection {
        double frequency = 0; // 0: none
        double clarity = 0;
    };

    void resetAt(double rate);
    void feedStep(const float* samples, int count);
    void analyseWindow();
    Detection detect();
    Detection medianFilter(Detection d);
    void compose(Detection d, double peak, double rms, bool clipped);

    TnConfig m_config{};
    PitchTrackerParams m_params;

    // Input statistics since the last analysis.
    double m_peak = 0;
    long long m_count = 0;
    double m_sumSquares = 0;
    bool m_clipped = false;

    // Decimation accumulator.
    float m_decimationSum = 0;
    int m_decimationCount = 0;

    std::array<Biquad, 3> m_filter{};

    std::vector<float> m_analysis; // N + kStep filtered samples
    int m_fill = 0;
    std::vector<float> m_decimated; // kStep
    Nsdf m_nsdf;
    std::vector<int> m_keyMaxima;

    // Median history, oldest first.
    std::array<double, 5> m_history{};
    int m_historyCount = 0;
    int m_medianMisses = 0;

    // Note tracking.
    int m_currentNote = -1;
    int m_candidateNote = -1;
    int m_candidateSightings = 0;
    double m_smoothedCents = 0;
    int m_misses = 0;
    double m_strobePhase = 0;

    TnReading m_reading{};
    bool m_ready = false;
};

} // namespace pitchwell
