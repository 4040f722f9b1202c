#pragma once
// What the rig tests measure in a recording of the sink's monitor (or in a take the product made
// of it), and the signals they play or write for it: levels, tones, onsets, the place and fidelity
// of a delayed copy, and click trains held against their beat grid.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rigtest {

constexpr int kRigRate = 44'100; // the rig's null sink

double midiHz(double midi);

// One channel of interleaved frames [0, frames).
std::vector<float> channelOf(std::span<const float> interleaved, int channels, int channel, std::size_t frames);

// Levels over mono[from, to).
double rms(std::span<const float> mono, std::size_t from, std::size_t to);
double rmsDb(std::span<const float> mono, std::size_t from, std::size_t to);
float peak(std::span<const float> mono, std::size_t from, std::size_t to);

// The Hann-windowed magnitude of one frequency over mono[from, to).
double magnitude(std::span<const float> mono, std::size_t from, std::size_t to, double frequency, int rate = kRigRate);
// The amplitude of one frequency in frames [from, from + n) of one channel of interleaved frames
// (Goertzel).
double amplitude(std::span<const float> interleaved, int channels, int channel, std::size_t from, std::size_t n,
                 double frequency, int rate = kRigRate);
// The strongest frequency within ±cents of expected, in 1-cent steps.
double strongestNear(std::span<const float> mono, std::size_t from, std::size_t to, double expected, double cents,
                     int rate = kRigRate);

// The first 10 ms block of mono[from, to) holding a sample louder than level.
std::optional<std::size_t> firstSound(std::span<const float> mono, std::size_t from, std::size_t to, float level);

// The correlation coefficient of reference[from, …) and the take `lag` frames later: near 1 when
// the take is one faithful delayed copy.
template<class T>
double coefficientAt(std::span<const T> reference, std::span<const T> take, std::int64_t lag, std::size_t from = 0)
{
    double cross = 0.0, refEnergy = 0.0, takeEnergy = 0.0;
    for (std::size_t n = from; n < reference.size() && lag >= 0 && n + static_cast<std::size_t>(lag) < take.size(); ++n) {
        const double r = reference[n];
        const double t = take[n + static_cast<std::size_t>(lag)];
        cross += r * t;
        refEnergy += r * r;
        takeEnergy += t * t;
    }
    return refEnergy > 0.0 && takeEnergy > 0.0 ? cross / std::sqrt(refEnergy * takeEnergy) : 0.0;
}

// The best normalised correlation of mono[from, from + n) with the part lag ± 1024 frames later.
double repeatsAfter(std::span<const float> mono, std::size_t from, std::size_t n, std::size_t lag);

// Seeded normal noise at a quarter of full scale, as 16-bit samples.
std::vector<std::int16_t> seededNoise(unsigned seed, std::size_t samples);
// A canonical 16-bit WAV file of interleaved samples; false when it cannot be written.
bool writeWav16(const std::string& path, std::span<const std::int16_t> samples, int channels, int rate = kRigRate);

// A click train held against its beat grid. The rig can only delay what follows one of its moves
// (silence played where audio was due), so when it moved, a click later than its beat by more than
// the tolerance may begin a new stretch, judged on a grid of its own from that click on; at most
// as many stretches begin as the rig moved, and a click early, or late with the next one early
// again, stays wrong.
class ClickGrid
{
public:
    ClickGrid(std::vector<std::int64_t> frames, std::int64_t beat, std::int64_t tolerance, int rigMoves);

    std::size_t size() const { return m_frames.size(); }
    // The click's distance from its ideal frame, counted from the first click of its stretch.
    std::int64_t offset(std::size_t k) const { return m_offsets[k]; }
    // The distance of click k - 1 to click k less one beat; none across the start of a stretch.
    std::optional<std::int64_t> gapError(std::size_t k) const;
    std::int64_t worstOffset() const;
    std::int64_t worstGapError() const;
    // Every click on its grid (or every gap one beat) within the tolerance.
    bool holds() const { return worstOffset() <= m_tolerance; }
    bool gapsHold() const { return worstGapError() <= m_tolerance; }
    // The clicks that begin a stretch after the first.
    const std::vector<std::size_t>& stretchStarts() const { return m_starts; }
    // How many beats the rig's silences took from the recording, rounded up: the clicks that a
    // recording of fixed length holds fewer.
    std::size_t beatsLost() const;
    std::string describeStretches() const;

private:
    bool startsStretch(std::size_t k) const;

    std::vector<std::int64_t> m_frames;
    std::int64_t m_beat;
    std::int64_t m_tolerance;
    std::vector<std::int64_t> m_offsets;
    std::vector<std::size_t> m_starts;
};

} // namespace rigtest
