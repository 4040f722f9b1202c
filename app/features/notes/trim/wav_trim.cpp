/*
 * Measures, cuts and summarises the 16-bit samples of a parsed WavData. Cutting turns seconds into
 * frame numbers first and into byte offsets second, so a cut cannot land inside a frame, while the
 * peaks work on single samples. The functions share no state and leave their input unchanged.
 */
#include "features/notes/trim/wav_trim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// round(seconds × rate), halves away from zero, within 0..frames.
std::size_t frameAt(double seconds, int rate, std::size_t frames)
{
    const double f = std::round(seconds * rate);
    // Written as a negation so that NaN, like zero and negative times, gives frame 0.
    if (!(f > 0))
        return 0;
    return f >= static_cast<double>(frames) ? frames : static_cast<std::size_t>(f);
}

} // namespace

double durationSeconds(const WavData& wav)
{
    if (wav.channels <= 0 || wav.sampleRate <= 0)
        return 0.0;
    return static_cast<double>(wav.pcm.size()) / (wav.channels * 2.0) / wav.sampleRate;
}

std::vector<std::uint8_t> trimWav(const WavData& wav, double startSeconds, double endSeconds)
{
    const auto bytesPerFrame = static_cast<std::size_t>(wav.bytesPerFrame());
    const std::size_t frames = bytesPerFrame > 0 ? wav.pcm.size() / bytesPerFrame : 0;
    const std::size_t s = frameAt(startSeconds, wav.sampleRate, frames);
    std::size_t e = frameAt(endSeconds, wav.sampleRate, frames);
    // At 8000 Hz, 1.0 s to 1.0 s gives s = e = 8000, so e becomes 8001. With s already at the end,
    // the minimum leaves an empty cut.
    if (s >= e)
        e = std::min(s + 1, frames);
    return buildWav(wav.sampleRate, wav.channels, wav.pcm.subspan(s * bytesPerFrame, (e - s) * bytesPerFrame));
}

std::vector<double> wavPeaks(const WavData& wav, int count)
{
    const std::size_t n = wav.pcm.size() / 2;
    if (count < 1)
        return {};
    std::vector<double> peaks(static_cast<std::size_t>(count), 0.0);
    if (n == 0)
        return peaks;
    const std::size_t c = peaks.size();
    // Rounded up so that the buckets reach the last sample: 10 samples in 4 buckets gives 3, 3, 3
    // and 1.
    const std::size_t bucket = std::clamp<std::size_t>((n + c - 1) / c, 1, n);
    for (std::size_t i = 0; i < c; ++i) {
        const std::size_t from = i * bucket;
        const std::size_t to = std::min((i + 1) * bucket, n);
        int loudest = 0;
        for (std::size_t k = from; k < to; ++k)
            loudest = std::max(loudest, std::abs(static_cast<int>(wavSampleAt(wav.pcm, k))));
        peaks[i] = std::clamp(loudest / 32768.0, 0.0, 1.0);
    }
    return peaks;
}
