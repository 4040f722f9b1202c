/*
 * Builds little-endian 16-bit WAV images in memory, moves them to and from disk, and reads the
 * samples of a finished take back out. The fixture gives each test its own directory under /tmp,
 * then resets the singleton test backend, makes the custom backend the default and scripts the
 * device lists before the test body runs. Backend, engine and overrides are process-wide state, so
 * TearDown puts them back, starting with the engine that uses them.
 */
#pragma once
// Shared by the take-device tests: 16-bit WAV files made in a private temporary folder, the take
// file's header fields, and a fixture that drives the sd_ exports on the scripted test backend.

#include "pitchwell.h"
#include "sd_engine.h"

#include "audio_io/context.h"
#include "audio_io/test_backend.h"
#include "support/wav_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace take_device_test {

using Bytes = wav_bytes::Bytes;
using wav_bytes::put16;
using wav_bytes::put32;

inline std::uint32_t u32At(const Bytes& b, std::size_t at)
{
    // Each byte is widened before its shift: a plain byte would promote to int, and 0x80 << 24
    // does not fit there. Indexing is unchecked, so `at + 3` must lie inside `b`.
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

inline std::int16_t s16At(const Bytes& b, std::size_t at)
{
    // The cast restores the sign: bytes FF FF combine to 65535 and come back as -1.
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// A canonical PCM WAV file of interleaved 16-bit samples.
inline Bytes wavBytes(const std::vector<std::int16_t>& samples, unsigned channels, std::uint32_t rate,
                      unsigned bits = 16)
{
    Bytes b;
    // Two bytes a sample whatever `bits` says; that argument changes only the header fields.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // 36 counts what follows this field before the samples: 4 for "WAVE", 24 for the format chunk,
    // 8 for the data chunk's header.
    put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    for (std::int16_t s : samples)
        put16(b, static_cast<std::uint16_t>(s));
    return b;
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The samples of a take file behind its 44-byte header.
inline std::vector<std::int16_t> takeSamples(const Bytes& file)
{
    std::vector<std::int16_t> out;
    // An odd last byte is ignored, and a file of 45 bytes or fewer gives no samples.
    for (std::size_t at = 44; at + 1 < file.size(); at += 2)
        out.push_back(s16At(file, at));
    return out;
}

// A float whose take sample is exactly `v` (trunc(s × 32767) = v for v ≥ 0).
inline float exactInput(int v) { return (static_cast<float>(v) + 0.5f) / 32767.0f; }

inline audio_io::testing::TestBackend& testBackend() { return audio_io::testing::TestBackend::instance(); }

class TakeDeviceOnTestBackend : public ::testing::Test {
protected:
    explicit TakeDeviceOnTestBackend(bool manualWriter = true) : m_manualWriter(manualWriter) {}

    void SetUp() override
    {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/take-device-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        testBackend().reset();
        audio_io::setDefaultBackendOrderOverride({audio_io::Backend::Custom});
        pitchwell::setManualTakeWriterForTesting(m_manualWriter);
        testBackend().setDevices(audio_io::Direction::Capture, {{"Built-in Mic", 1, 44100, true}, {"USB Mic", 2, 48000, false}});
        testBackend().setDevices(audio_io::Direction::Playback, {{"Speakers", 2, 44100, true}});
    }

    void TearDown() override
    {
        sd_destroy();
        pitchwell::setManualTakeWriterForTesting(false);
        audio_io::setDefaultBackendOrderOverride({});
        testBackend().reset();
        std::filesystem::remove_all(m_dir);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    static SdState state()
    {
        SdState s{};
        EXPECT_EQ(sd_get_state(&s), 0);
        return s;
    }

    static pitchwell::SdEngine& engine() { return *pitchwell::takeDeviceForTesting(); }

    std::string m_dir;
    bool m_manualWriter;
};

} // namespace take_device_test
