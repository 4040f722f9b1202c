// parseWav on arbitrary bytes: it answers nullopt or a view that lies inside the bytes.
#include "core/audio/wav_format.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<WavData> wav = parseWav(bytes);
    if (!wav)
        return 0;
    if (wav->pcm.data() < data || wav->pcm.data() + wav->pcm.size() > data + size || wav->channels < 1
        || wav->sampleRate < kWavMinSampleRate || wav->sampleRate > kWavMaxSampleRate)
        std::abort();
    // Every sample the caller may ask for is readable (ASan checks the reads).
    long sum = 0;
    for (std::size_t i = 0; i < wav->pcm.size() / 2; ++i)
        sum += wavSampleAt(wav->pcm, i);
    return sum == 1 ? 0 : 0;
}
