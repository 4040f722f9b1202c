#pragma once
// A tone the rig tests play into the rig's default sink while it lives.

#include "audio_io/context.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace rigtest {

class RigTone
{
public:
    enum class Voice {
        sine, // a plain sine at half of full scale
        sung, // eight harmonics peaking near 0.4, like a voice
    };

    // Follows frequencyAt(seconds since the stream started); 0 Hz is silence.
    RigTone(std::function<double(double)> frequencyAt, Voice voice);
    explicit RigTone(double hz) : RigTone([hz](double) { return hz; }, Voice::sine) {}
    ~RigTone();

    double seconds() const;

private:
    static void onData(void* user, float* out, const float*, std::uint32_t frames);
    float next(double hz);

    std::function<double(double)> m_frequencyAt;
    Voice m_voice;
    std::atomic<std::uint64_t> m_sample{0};
    double m_phase = 0; // device thread only
    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream;
};

} // namespace rigtest
