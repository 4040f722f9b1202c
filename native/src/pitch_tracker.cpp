/*
 * Turns a stream of samples into tuner readings: note, cents, clarity, level and strobe phase.
 * feed() cuts the input into steps; each is cleaned, measured, averaged down, filtered and
 * appended to m_analysis, and a full window is analysed before the buffer moves on by half a
 * window. A window passes through detect(), medianFilter() and compose(), which updates m_reading
 * for latestReading() to copy. A new rate or frequency range goes through resetAt(), which sizes
 * the buffers and clears all tracking state. No lock is taken here, so calls that change one
 * tracker must not overlap with others on it.
 */
#include "pitch_tracker.h"

#include "tn_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace pitchwell {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Compared with the filtered window's RMS, not the input's; 0.0025 is about −52 dB relative to
// 1.0.
constexpr double kMinRms = 0.0025;
constexpr double kMinClarity = 0.6;
constexpr double kPeakShare = 0.9;
constexpr double kOctaveGlitchCents = 80.0;
constexpr int kMedianLength = 5;
constexpr int kMedianMissesToForget = 3;
// Counted in windows, which come one hop apart: with a hop of 1024 at 48000 Hz, seven misses last
// about 149 ms.
constexpr int kMissesToSilence = 7;

// An out-of-range or non-finite rate is replaced by 48000, not clamped to the nearer limit, so
// later divisions by the rate are well defined.
double usableRate(double rate)
{
    return std::isfinite(rate) && rate >= 8000.0 && rate <= 384000.0 ? rate : 48000.0;
}

PitchTrackerParams deriveParams(double rate, const TnConfig& config)
{
    PitchTrackerParams p;
    p.sampleRate = usableRate(rate);
    // Brings high rates near 48000: 96000 gives 2, 192000 gives 4, and 88200 gives 2 with an
    // analysis rate of 44100.
    p.decimation = p.sampleRate <= 55000.0 ? 1 : std::clamp(static_cast<int>(std::round(p.sampleRate / 48000.0)), 1, 8);
    p.analysisRate = p.sampleRate / p.decimation;
    // Room for 2.2 periods of the lowest pitch, rounded up to the power of two that Nsdf needs. At
    // 48000 Hz and 55 Hz that is 1920, so 2048. Unless the 8192 cap applies, the longest lag then
    // stays within half a window, as the FFT path requires.
    const double wanted = std::ceil(p.analysisRate * 2.2 / config.minHz);
    int n = 1;
    while (n < wanted && n < 8192)
        n <<= 1;
    p.windowLength = std::clamp(n, 1024, 8192);
    p.hop = p.windowLength / 2;
    // A high pitch means a short lag, so maxHz sets the lower bound, rounded down, and minHz the
    // upper one, rounded up; both ends of the range stay inside.
    p.shortestLag = std::min(static_cast<int>(std::trunc(p.analysisRate / config.maxHz)), p.windowLength - 1);
    if (p.shortestLag < 3)
        p.shortestLag = 2;
    p.longestLag = std::min(static_cast<int>(std::ceil(p.analysisRate / config.minHz)), p.windowLength - 1);
    p.longestLag = std::max(p.longestLag, p.shortestLag + 1);
    return p;
}

// Audio EQ cookbook sections with Q 0.707.
void designHighPass(double cutoff, double rate, double& b0, double& b1, double& b2, double& a1, double& a2)
{
    const double w0 = kTwoPi * cutoff / rate;
    const double c = std::cos(w0);
    // 1.414 is 2·Q. Dividing the coefficients by a0 below lets the filter loop do without it.
    const double alpha = std::sin(w0) / 1.414;
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = (1.0 + c) / 2.0 / a0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void designLowPass(double cutoff, double rate, double& b0, double& b1, double& b2, double& a1, double& a2)
{
    const double w0 = kTwoPi * cutoff / rate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / 1.414;
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - c) / 2.0 / a0;
    b1 = (1.0 - c) / a0;
    b2 = (1.0 - c) / 2.0 / a0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

// Nearest MIDI note, where 69 is A4: with a4 at 440, 261.63 Hz is 9 semitones lower and gives 60.
// The frequency must be positive.
int noteOf(double frequency, double a4)
{
    return static_cast<int>(std::round(12.0 * std::log2(frequency / a4) + 69.0));
}

double frequencyOf(int note, double a4) { return a4 * std::exp2((note - 69) / 12.0); }

// Positive when `frequency` is sharp: 442 against 440 is about 7.85 cents. The guard keeps zero
// out of the logarithm.
double centsBetween(double frequency, double reference)
{
    return frequency > 0.0 && reference > 0.0 ? 1200.0 * std::log2(frequency / reference) : 0.0;
}

} // namespace

PitchTracker::PitchTracker(const TnConfig& config)
    : m_config(checkedTnConfig(&config))
{
    // A starting rate until setSampleRate() is called. m_config must already be set, since the
    // window and lags are derived from it.
    resetAt(44100.0);
}

PitchTracker::~PitchTracker() = default;

void PitchTracker::setSampleRate(double rate) { resetAt(rate); }

void PitchTracker::reset() { resetAt(m_params.sampleRate); }

const TnConfig& PitchTracker::config() const { return m_config; }

const PitchTrackerParams& PitchTracker::params() const { return m_params; }

void PitchTracker::configure(const TnConfig& config)
{
    const TnConfig checked = checkedTnConfig(&config);
    // Compared on the checked values and before m_config is overwritten.
    const bool rangeChanged = checked.minHz != m_config.minHz || checked.maxHz != m_config.maxHz;
    const bool referenceChanged = checked.a4Hz != m_config.a4Hz || checked.targetMidiNote != m_config.targetMidiNote;
    m_config = checked;
    // The range decides window and lag sizes, so everything restarts. A new reference only makes
    // the accumulated strobe phase meaningless; the other settings are read afresh by compose().
    if (rangeChanged)
        reset();
    else if (referenceChanged)
        m_strobePhase = 0.0;
}

void PitchTracker::resetAt(double rate)
{
    m_params = deriveParams(rate, m_config);
    const PitchTrackerParams& p = m_params;

    // All three sections are designed for the analysis rate because they run after decimation.
    for (int i = 0; i < 2; ++i) {
        Biquad& hp = m_filter[i];
        designHighPass(58.0, p.analysisRate, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2);
    }
    Biquad& lp = m_filter[2];
    designLowPass(1800.0, p.analysisRate, lp.b0, lp.b1, lp.b2, lp.a1, lp.a2);
    for (Biquad& b : m_filter)
        b.s1 = b.s2 = 0.0;

    // Same sizes: assign() keeps the storage, so only a changed rate or range allocates.
    m_analysis.assign(static_cast<std::size_t>(p.windowLength) + kStep, 0.0f);
    // Between steps m_fill is below windowLength, and a step adds at most kStep samples, which is
    // the extra room reserved above.
    m_fill = 0;
    m_decimated.assign(kStep, 0.0f);
    m_nsdf.prepare(p.windowLength, p.longestLag);
    // Regions of positive values are separated by at least one other lag.
    m_keyMaxima.assign(static_cast<std::size_t>(p.longestLag) / 2 + 1, 0);

    m_decimationSum = 0.0f;
    m_decimationCount = 0;
    m_history.fill(0.0);
    m_historyCount = 0;
    m_medianMisses = 0;
    m_peak = 0.0;
    m_count = 0;
    m_sumSquares = 0.0;
    m_clipped = false;

    m_currentNote = -1;
    m_candidateNote = -1;
    m_candidateSightings = 0;
    m_smoothedCents = 0.0;
    m_misses = 0;
    m_strobePhase = 0.0;

    m_reading = TnReading{};
    m_reading.midiNote = -1;
    // The same floor that compose() applies: an RMS of 1e-6 is −120 dB.
    m_reading.levelDb = -120.0;
    m_reading.signalState = 0;
    m_ready = false;
}

void PitchTracker::feed(const float* samples, std::size_t count)
{
    if (!samples || count == 0)
        return;
    while (count > 0) {
        const int step = static_cast<int>(std::min<std::size_t>(count, kStep));
        feedStep(samples, step);
        samples += step;
        count -= static_cast<std::size_t>(step);
    }
}

void PitchTracker::feedStep(const float* samples, int count)
{
    const int factor = m_params.decimation;
    float* emitted = m_decimated.data();
    int emittedCount = 0;
    // Two accumulators of each kind keep the per-sample chains short.
    double peak[2] = {m_peak, 0.0};
    double squares[2] = {m_sumSquares, 0.0};
    for (int i = 0; i < count; ++i) {
        float v = samples[i];
        // A single NaN or infinity would stay in the recursive filter states for good, and clamp()
        // does not remove a NaN.
        if (!std::isfinite(v))
            v = 0.0f;
        v = std::clamp(v, -4.0f, 4.0f);
        const double magnitude = std::fabs(v);
        // Level is measured at the input rate, before averaging and filtering, so the reading
        // describes the incoming signal.
        peak[i & 1] = std::max(peak[i & 1], magnitude);
        squares[i & 1] += magnitude * magnitude;
        if (factor == 1) {
            emitted[emittedCount++] = v;
        } else {
            // Sum and count are members because a group of `factor` samples may begin in one step
            // and end in the next.
            m_decimationSum += v;
            if (++m_decimationCount == factor) {
                emitted[emittedCount++] = m_decimationSum / static_cast<float>(factor);
                m_decimationSum = 0.0f;
                m_decimationCount = 0;
            }
        }
    }
    m_peak = std::max(peak[0], peak[1]);
    m_sumSquares = squares[0] + squares[1];
    m_clipped = m_clipped || m_peak >= 0.999;
    m_count += count;

    // Transposed direct form II, the three sections in series. s1 = b1·x − a1·y + s2 is summed
    // as (b1·x + s2) − a1·y, which leaves one product and two sums between a state and the next.
    Biquad f0 = m_filter[0], f1 = m_filter[1], f2 = m_filter[2];
    float* out = m_analysis.data() + m_fill;
    for (int i = 0; i < emittedCount; ++i) {
        double x = emitted[i];
        double y = f0.b0 * x + f0.s1;
        f0.s1 = (f0.b1 * x + f0.s2) - f0.a1 * y;
        f0.s2 = f0.b2 * x - f0.a2 * y;
        x = y;
        y = f1.b0 * x + f1.s1;
        f1.s1 = (f1.b1 * x + f1.s2) - f1.a1 * y;
        f1.s2 = f1.b2 * x - f1.a2 * y;
        x = y;
        y = f2.b0 * x + f2.s1;
        f2.s1 = (f2.b1 * x + f2.s2) - f2.a1 * y;
        f2.s2 = f2.b2 * x - f2.a2 * y;
        out[i] = static_cast<float>(y);
    }
    m_filter = {f0, f1, f2};
    // Denormal states after a signal dies away would slow every later sample.
    for (Biquad& b : m_filter) {
        if (std::fabs(b.s1) < 1e-20)
            b.s1 = 0.0;
        if (std::fabs(b.s2) < 1e-20)
            b.s2 = 0.0;
    }
    m_fill += emittedCount;

    const int n = m_params.windowLength;
    const int hop = m_params.hop;
    // With n 2048, hop 1024 and m_fill 2100, one window is analysed and 1076 samples move to the
    // front. The kept half is bit-identical, which lets Nsdf reuse its spectrum. The ranges can
    // overlap, hence memmove.
    while (m_fill >= n) {
        analyseWindow();
        std::memmove(m_analysis.data(), m_analysis.data() + hop, sizeof(float) * static_cast<std::size_t>(m_fill - hop));
        m_fill -= hop;
    }
}

void PitchTracker::analyseWindow()
{
    const Detection detected = medianFilter(detect());
    double peak = 0.0;
    double rms = 0.0;
    bool clipped = false;
    // Levels cover the input since the previous window. A second window finished within the same
    // step has none of its own, so it takes the last reading's level, with the RMS converted back
    // from dB.
    if (m_count > 0) {
        peak = m_peak;
        rms = std::sqrt(m_sumSquares / static_cast<double>(m_count));
        clipped = m_clipped;
    } else {
        peak = m_reading.level;
        rms = std::pow(10.0, m_reading.levelDb / 20.0);
        clipped = m_reading.clipped != 0;
    }
    compose(detected, peak, rms, clipped);
    m_peak = 0.0;
    m_count = 0;
    m_sumSquares = 0.0;
    m_clipped = false;
}

PitchTracker::Detection PitchTracker::detect()
{
    const int n = m_params.windowLength;
    if (n < 256)
        return {};
    // Below the threshold Nsdf leaves its values untouched, so they must not be read.
    if (m_nsdf.analyse(m_analysis.data(), kMinRms) < kMinRms)
        return {};
    const double* nsdf = m_nsdf.values();
    const int longest = m_params.longestLag;

    // Past the lobe around lag 0, each run of positive values holds one key maximum.
    int lag = 2;
    // Starts at 2 because lags 0 and 1 are stored as 0 and would end the skip at once. If the
    // values never drop to zero or below, no key maximum is found and there is no detection.
    while (lag < longest && nsdf[lag] > 0.0)
        ++lag;
    int keyCount = 0;
    int best = -1;
    const auto closeRegion = [&] {
        // A region whose maximum lies above maxHz is dropped whole, even if it reaches into the
        // allowed lags.
        if (best >= m_params.shortestLag)
            m_keyMaxima[keyCount++] = best;
        best = -1;
    };
    // Stopping before `longest` leaves a right-hand neighbour for the interpolation below.
    for (; lag < longest; ++lag) {
        if (nsdf[lag] > 0.0) {
            if (best < 0 || nsdf[lag] > nsdf[best])
                best = lag;
        } else if (best >= 0) {
            closeRegion();
        }
    }
    if (best >= 0)
        closeRegion();
    if (keyCount == 0)
        return {};

    double highest = nsdf[m_keyMaxima[0]];
    for (int i = 1; i < keyCount; ++i)
        highest = std::max(highest, nsdf[m_keyMaxima[i]]);
    if (highest < kMinClarity)
        return {};
    // Takes the shortest lag that comes close to the best, since multiples of the period score
    // about as well. With 0.93 at lag 100 and 0.97 at lag 200 the limit is 0.873, so lag 100 wins:
    // 480 Hz at 48000, not 240.
    int chosen = m_keyMaxima[0];
    for (int i = 0; i < keyCount; ++i) {
        if (nsdf[m_keyMaxima[i]] >= kPeakShare * highest) {
            chosen = m_keyMaxima[i];
            break;
        }
    }

    // Vertex of the parabola through the maximum and its neighbours. For 0.80, 0.90 and 0.86, d is
    // −0.14 and the shift +0.21 lags. A zero d means a straight line, and the whole lag is kept.
    double refined = chosen;
    if (chosen > 0 && chosen < longest) {
        const double a = nsdf[chosen - 1];
        const double b = nsdf[chosen];
        const double c = nsdf[chosen + 1];
        const double d = a - 2.0 * b + c;
        if (d != 0.0)
            refined += (a - c) * 0.5 / d;
    }
    if (refined <= 0.0)
        return {};
    return {m_params.analysisRate / refined, nsdf[chosen]};
}

PitchTracker::Detection PitchTracker::medianFilter(Detection d)
{
    if (d.frequency <= 0.0) {
        // A miss is passed on as a miss; only the third in a row drops the history, so a short gap
        // keeps the median.
        if (++m_medianMisses >= kMedianMissesToForget)
            m_historyCount = 0;
        return {};
    }
    m_medianMisses = 0;
    if (m_historyCount == kMedianLength) {
        std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
        --m_historyCount;
    }
    m_history[m_historyCount++] = d.frequency;
    // Insertion sort of at most five values.
    std::array<double, kMedianLength> sorted = m_history;
    for (int i = 1; i < m_historyCount; ++i) {
        const double v = sorted[i];
        int j = i;
        for (; j > 0 && sorted[j - 1] > v; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = v;
    }
    // With an even count this is the upper of the two middle values.
    const double median = sorted[m_historyCount / 2];
    // A far outlier is replaced by the median, yet a lasting jump gets through: after five values
    // of 110, the first two of 220 still answer 110, and the third makes the median 220.
    if (std::fabs(1200.0 * std::log2(d.frequency / median)) > kOctaveGlitchCents)
        return {median, d.clarity};
    return d;
}

void PitchTracker::compose(Detection d, double peak, double rms, bool clipped)
{
    TnReading& r = m_reading;
    const double a4 = m_config.a4Hz;
    // Clearer windows move the cents faster: clarity 0.6 gives 0.26 and 1.0 gives 0.38, halved in
    // smoothing mode 1.
    double alpha = std::clamp(0.08 + 0.3 * d.clarity, 0.08, 0.42);
    if (m_config.smoothingMode == 1)
        alpha *= 0.5;

    bool tracked = false; // a note with its reference to report (step 5)
    int note = -1;
    double reference = 0.0;
    if (d.frequency > 0.0) {
        m_misses = 0;
        if (m_config.targetMidiNote < 0) {
            const int n = noteOf(d.frequency, a4);
            const double ref = frequencyOf(n, a4);
            const double cents = centsBetween(d.frequency, ref);
            // Either the first note after silence, which takes its cents unsmoothed, or the
            // current note again, which also discards a waiting candidate.
            if (m_currentNote < 0 || n == m_currentNote) {
                m_candidateNote = -1;
                m_candidateSightings = 0;
                if (m_currentNote < 0) {
                    m_smoothedCents = cents;
                    m_strobePhase = 0.0;
                } else {
                    m_smoothedCents += (cents - m_smoothedCents) * alpha;
                }
                m_currentNote = n;
                tracked = true;
            } else if (n != m_candidateNote) {
                // First sighting of another note: the reading holds on to the current one.
                m_candidateNote = n;
                m_candidateSightings = 1;
                r.signalState = 1;
            } else {
                // Second sighting of the same candidate: switch to it, starting cents and strobe
                // afresh since both referred to the old note. Misses in between do not cancel a
                // candidate until silence is reached, but a different note replaces it.
                m_smoothedCents = cents;
                m_strobePhase = 0.0;
                m_candidateNote = -1;
                m_candidateSightings = 0;
                m_currentNote = n;
                tracked = true;
            }
            // Also set on a first sighting, but `tracked` is false then, so they are not reported.
            note = n;
            reference = ref;
        } else {
            m_candidateNote = -1;
            m_candidateSightings = 0;
            // The target stays the reference however far the pitch is, so cents may exceed a
            // semitone.
            note = m_config.targetMidiNote;
            reference = frequencyOf(note, a4);
            const double cents = centsBetween(d.frequency, reference);
            if (m_currentNote == note)
                m_smoothedCents += (cents - m_smoothedCents) * alpha;
            else
                m_smoothedCents = cents;
            m_currentNote = note;
            tracked = true;
        }
    } else {
        ++m_misses;
        // Until this many misses the last note and cents stay in the reading, with signalState 1
        // if there is a current note.
        if (m_misses >= kMissesToSilence) {
            m_currentNote = -1;
            m_candidateNote = -1;
            m_candidateSightings = 0;
            m_smoothedCents = 0.0;
            m_strobePhase = 0.0;
            r.frequencyHz = 0.0;
            r.referenceHz = 0.0;
            r.cents = 0.0;
            r.clarity = 0.0;
            r.midiNote = -1;
            r.signalState = 0;
        } else if (m_currentNote >= 0) {
            r.signalState = 1;
        }
    }

    if (tracked) {
        const double interval = m_params.hop / m_params.analysisRate;
        if (d.frequency > 0.0 && reference > 0.0 && interval > 0.0) {
            // Phase gained over one hop: 1 Hz sharp for 1024 samples at 48000 Hz adds about 0.134
            // radians; a flat pitch turns it backwards.
            m_strobePhase += (d.frequency - reference) * kTwoPi * interval;
            // Removes whole turns only, so the angle is unchanged while the sum stays small enough
            // to keep its precision.
            if (std::fabs(m_strobePhase) > kTwoPi * 1e6)
                m_strobePhase = std::fmod(m_strobePhase, kTwoPi);
        }
        r.frequencyHz = d.frequency;
        r.referenceHz = reference;
        // Smoothed, unlike frequencyHz, so the two need not agree exactly; the in-tune test uses
        // the smoothed value as well.
        r.cents = m_smoothedCents;
        r.clarity = d.clarity;
        r.midiNote = note;
        r.signalState = std::fabs(m_smoothedCents) <= m_config.inTuneCents ? 3 : 2;
    }

    r.strobePhase = m_strobePhase;
    // MIDI 69 gives octave 4. Without a note the octave is 0, so midiNote has to be checked first.
    r.octave = r.midiNote >= 0 ? r.midiNote / 12 - 1 : 0;
    r.level = std::min(peak, 1.0);
    r.levelDb = 20.0 * std::log10(std::max(rms, 1e-6));
    r.clipped = clipped ? 1 : 0;
    r.sequence += 1;
    // End of this window in analysis samples since the last reset; decimation converts it to input
    // samples. With a 2048 window at 48000 Hz the first reading is stamped 42666 µs and the second
    // 64000. It follows the samples fed, not a clock.
    const double end = static_cast<double>(r.sequence - 1) * m_params.hop + m_params.windowLength;
    r.timestampUs = static_cast<std::int64_t>(std::trunc(end * m_params.decimation * 1e6 / m_params.sampleRate));
    m_ready = true;
}

// False until the first window after a reset. Reading does not consume the result, so a caller
// tells a new one by its sequence.
bool PitchTracker::latestReading(TnReading& out) const
{
    if (!m_ready)
        return false;
    out = m_reading;
    return true;
}

} // namespace pitchwell
