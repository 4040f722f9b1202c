/*
 * Lifts a 16-bit WAV towards a target RMS, holds its peaks under a ceiling and writes the result
 * back to the same path. The samples become reals once, then pass in order through one gain, the
 * channel-linked limiter, an inter-sample peak check and the dithered return to 16 bits. Passes
 * whose samples do not depend on each other are cut into stretches and spread over the cores,
 * while the RMS sum, the two limiter gain curves and the dither sequence stay serial because each
 * step builds on the one before. The dither is drawn on its own thread meanwhile and collected
 * just before the final conversion.
 */
#include "features/practice/dsp/mastering.h"

#include "core/audio/wav_format.h"
#include "features/practice/dsp/audio_files.h"
#include "core/audio/audio_units.h"
#include "core/audio/large_buffer.h"
#include "core/audio/parallel_for.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// About 1 dB below full scale (20 × log10 0.891 ≈ −1.0).
constexpr double kTruePeakCeiling = 0.891;
// Samples per stretch of work when a pass over a whole file is spread over the cores.
constexpr std::size_t kChunk = 1 << 16;

// Inter-sample peak by four-times Catmull-Rom oversampling of each channel. The frames are cut into
// stretches checked on every core; a maximum does not depend on the order it is taken in.
double truePeak(std::span<const double> samples, int channels)
{
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / ch;
    if (frames == 0)
        return 0.0;
    // Frames outside the file repeat the first or last one, so the curve has its four points at
    // both ends too.
    const auto at = [&](std::size_t c, std::ptrdiff_t frame) {
        const auto f = std::clamp<std::ptrdiff_t>(frame, 0, static_cast<std::ptrdiff_t>(frames) - 1);
        return samples[static_cast<std::size_t>(f) * ch + c];
    };
    // Rounds up: 65,536 frames make one stretch, 65,537 make two. Zero frames must have left
    // above, since frames - 1 would wrap. A job number holds channel and stretch: in stereo, job 5
    // is channel 1 of stretch 2, starting at frame 131,072. Each job writes only its own slot of
    // peaks.
    const std::size_t stretches = (frames - 1) / kChunk + 1;
    std::vector<double> peaks(stretches * ch, 0.0);
    parallelFor(stretches * ch, renderThreads(), [&](std::size_t job) {
        const std::size_t c = job % ch;
        const std::size_t from = job / ch * kChunk;
        const std::size_t to = std::min(frames, from + kChunk);
        double peak = 0.0;
        for (std::size_t e = from; e < to; ++e) {
            const auto i = static_cast<std::ptrdiff_t>(e);
            // The last frames of a stretch read on into the next one, so the curve across the
            // border is checked as well.
            const double p0 = at(c, i - 1), p1 = at(c, i), p2 = at(c, i + 1), p3 = at(c, i + 2);
            peak = std::max(peak, std::abs(p1));
            for (const double t : {0.25, 0.5, 0.75}) {
                // The spline between p1 and p2. With points 0, 1, 1, 0 the middle (t = 0.5) gives
                // 0.5 × (2 + 0.5 − 0.25) = 1.125, a peak that the samples alone do not show.
                const double y = 0.5
                    * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                       + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
                peak = std::max(peak, std::abs(y));
            }
        }
        peaks[job] = peak;
    });
    return *std::max_element(peaks.begin(), peaks.end());
}

void scaleInPlace(std::span<double> x, double factor)
{
    parallelForChunks(x.size(), kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            x[i] *= factor;
    });
}

bool normalizeWavInPlace(const std::string& path, double targetRms, double maxGain)
{
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return false;
    const auto wav = parseWav(*bytes);
    if (!wav)
        return false;
    const int c = std::clamp(wav->channels, 1, 2);
    const std::size_t count = wav->pcm.size() / 2;
    if (count / static_cast<std::size_t>(c) == 0)
        return false;

    // Started before the level is measured so that the drawing overlaps the work below. It holds
    // one value per sample, not per frame, so the channels of a frame get different dither. The
    // silence return below drops it unfinished.
    DitherAhead dither(count);
    const std::unique_ptr<double[]> samples = largeArrayForOverwrite<double>(count);
    const std::span<double> x(samples.get(), count);
    parallelForChunks(count, kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            x[i] = wavSampleAt(wav->pcm, i) / 32768.0;
    });
    // One running sum in sample order, as the level has always been measured.
    double sumSquares = 0.0;
    for (const double v : x)
        sumSquares += v * v;
    const double rms = std::sqrt(sumSquares / static_cast<double>(count));
    if (rms == 0.0)
        return false;

    // The lower bound of 1 means a file already louder than the target is not turned down, and
    // maxGain keeps a very quiet one from being blown up: with target 0.17 and limit 4, RMS 0.01
    // asks for 17 and gets 4.
    const double gain = std::clamp(targetRms / rms, 1.0, maxGain);
    scaleInPlace(x, gain);
    limitLinkedInPlace(x, c, wav->sampleRate, kTruePeakCeiling);
    // The limiter looks at sample values only, so the curve between them may still overshoot. The
    // whole file is then scaled by one factor: a peak of 0.99 gives 0.891 / 0.99 = 0.9.
    const double peak = truePeak(x, c);
    if (peak > kTruePeakCeiling)
        scaleInPlace(x, kTruePeakCeiling / peak);

    const std::unique_ptr<std::int16_t[]> out = largeArrayForOverwrite<std::int16_t>(count);
    ditherTo16(x, 32767.0, dither.values(), {out.get(), count});
    writeWavFile(path, wav->sampleRate, wav->channels, {out.get(), count});
    return true;
}

} // namespace

// The thread writes through this, so the object must stay where it is while the thread runs.
// m_maker is declared last: the buffer exists before drawing starts, and on destruction the thread
// is stopped and joined before the buffer is freed. The stop request is looked at once per 65,536
// values, which bounds that wait.
DitherAhead::DitherAhead(std::size_t count)
    : m_count(count), m_values(largeArrayForOverwrite<double>(count)), m_maker([this](std::stop_token stop) {
          TpdfDither dither;
          for (std::size_t i = 0; i < m_count; ++i) {
              if (i % 65'536 == 0 && stop.stop_requested())
                  return;
              m_values[i] = dither.next();
          }
      })
{
}

// The join makes the thread's writes visible here; a second call finds nothing to join and returns
// the same values. The span is valid only as long as this object.
std::span<const double> DitherAhead::values()
{
    if (m_maker.joinable())
        m_maker.join();
    return {m_values.get(), m_count};
}

// dither and out must be at least as long as x. Values are paired by index, so the split into
// stretches does not change the result.
void ditherTo16(std::span<const double> x, double scale, std::span<const double> dither, std::span<std::int16_t> out)
{
    parallelForChunks(x.size(), kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out[i] = toSample16(x[i] * scale + dither[i]);
    });
}

void limitLinkedInPlace(std::span<double> samples, int channels, int sampleRate, double ceiling)
{
    if (channels < 1)
        return;
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / ch;
    if (frames == 0)
        return;
    // The ramp length in frames: 0.0015 × 44,100 = 66.15 gives 66. The lower bound of 1 keeps 1.0
    // / attack finite at very low rates.
    const double attack = std::clamp(std::round(0.0015 * sampleRate), 1.0, 512.0);
    const double release = std::exp(-1.0 / (0.05 * sampleRate));

    // Only the two gain curves are serial; reading the frames' peaks and applying the gains, the
    // passes over every sample, run on every core.
    const std::unique_ptr<double[]> gains = largeArrayForOverwrite<double>(frames);
    parallelForChunks(frames, kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t f = from; f < to; ++f) {
            double peak = 0.0;
            for (std::size_t c = 0; c < ch; ++c)
                peak = std::max(peak, std::abs(samples[f * ch + c]));
            gains[f] = peak > ceiling ? ceiling / peak : 1.0;
        }
    });
    // Walking backwards, the gain may rise by at most 1 / attack per frame, which in playing order
    // is a ramp down that arrives exactly at the peak. With attack 66 and a needed gain of 0.5,
    // the frame before gets about 0.515 and the one 33 frames ahead is back at 1.
    double g = 1.0;
    for (std::size_t f = frames; f-- > 0;) {
        g = std::min(std::min(g + 1.0 / attack, gains[f]), 1.0);
        gains[f] = g;
    }
    // Forwards, a lower gain is taken at once and a higher one approached exponentially. follow
    // therefore does not pass the stored gain, and the ceiling met by the backward pass still
    // holds.
    double follow = 1.0;
    for (std::size_t f = 0; f < frames; ++f) {
        const double stored = gains[f];
        follow = stored >= follow ? follow + (stored - follow) * (1.0 - release) : stored;
        gains[f] = follow;
    }
    parallelForChunks(frames, kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t f = from; f < to; ++f)
            for (std::size_t c = 0; c < ch; ++c)
                samples[f * ch + c] *= gains[f];
    });
}

bool masterWavInPlace(const std::string& path) { return normalizeWavInPlace(path, 0.17, 4.0); }

bool liftTakeLevelInPlace(const std::string& path) { return normalizeWavInPlace(path, 0.11, 6.5); }
