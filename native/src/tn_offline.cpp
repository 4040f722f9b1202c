// tn_offline_process: a private tracker over a caller's buffer, without lock or engine.

#include "pitch_tracker.h"
#include "pitchwell.h"
#include "tn_config.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 4096;
constexpr std::uint32_t kMaxChannels = 32;

} // namespace

extern "C" PW_EXPORT int32_t tn_offline_process(const TnConfig* config, const float* samples, int32_t frames,
                                                uint32_t channels, double sampleRate, TnReading* out)
{
    if (!samples || !out || frames <= 0 || channels < 1 || channels > kMaxChannels)
        return PW_BAD_ARGUMENT;
    // The tracker and the mono buffer are built inside the try, because no exception may cross the
    // C boundary.
    try {
        pitchwell::PitchTracker tracker(pitchwell::checkedTnConfig(config));
        tracker.setSampleRate(sampleRate);
        const std::size_t total = static_cast<std::size_t>(frames);
        if (channels == 1) {
            tracker.feed(samples, total);
        } else {
            // Interleaved input is averaged to mono in blocks, so the extra memory stays at 4096
            // floats however long the buffer is: 10000 frames are fed as 4096, 4096 and 1808.
            std::vector<float> mono(kBlockFrames);
            const float scale = 1.0f / static_cast<float>(channels);
            for (std::size_t done = 0; done < total;) {
                const std::size_t n = std::min(kBlockFrames, total - done);
                for (std::size_t f = 0; f < n; ++f) {
                    // Offsets count samples, not frames: in stereo, frame 4106 starts at sample
                    // 8212.
                    const float* frame = samples + (done + f) * channels;
                    float sum = 0.0f;
                    for (std::uint32_t c = 0; c < channels; ++c)
                        sum += frame[c];
                    // Dividing by the channel count keeps the mix within the input's range; 0.5
                    // and 0.1 give 0.3.
                    mono[f] = sum * scale;
                }
                tracker.feed(mono.data(), n);
                done += n;
            }
        }
        TnReading reading;
        // Without a reading the caller's record is left untouched.
        if (!tracker.latestReading(reading))
            return 0;
        *out = reading;
        return 1;
    } catch (...) {
        return PW_BAD_ARGUMENT;
    }
}
