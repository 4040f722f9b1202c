#pragma once

// One loaded sound: 16-bit mono or stereo PCM frames, either copied from bytes in memory or mapped
// from a file (long stems stay out of the heap). Immutable once made, so the mixer's thread reads
// it without any lock while the control side owns it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class SoundSource
{
public:
    // Both throw PlaybackError when the bytes are not 16-bit mono or stereo PCM WAV (parseWav's
    // rules) or the file cannot be read.
    static std::unique_ptr<SoundSource> fromBytes(std::string name, std::span<const std::uint8_t> bytes);
    static std::unique_ptr<SoundSource> fromFile(const std::string& path);

    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    const std::string& name() const { return m_name; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    std::uint32_t frames() const { return m_frames; }
    // frames() × channels() interleaved samples.
    const std::int16_t* samples() const { return m_samples; }

private:
    SoundSource() = default;

    std::string m_name;
    int m_sampleRate = 0;
    int m_channels = 0;
    std::uint32_t m_frames = 0;
    const std::int16_t* m_samples = nullptr;
    std::vector<std::int16_t> m_owned;
    void* m_map = nullptr;
    std::size_t m_mapBytes = 0;
};
