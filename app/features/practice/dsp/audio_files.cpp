/*
 * Reads whole files into memory and replaces whole files through a temporary neighbour. Both
 * writers pass a callback to writeAtomically, which opens the ".part" file, lets the callback fill
 * it, closes it and renames it over the target. A reader gets an empty optional on failure,
 * whereas a failed write throws after the temporary file has been removed.
 */
#include "features/practice/dsp/audio_files.h"

#include "core/audio/large_buffer.h"
#include "core/audio/wav_format.h"

#include <algorithm>
#include <array>
#include <bit>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("cannot write " + path + ": " + reason);
}

// Writes through fill beside the target, flushes and renames over it. fill returns false on a short
// write; the reason is then errno's.
template<class Fill>
void writeAtomically(const std::string& path, Fill&& fill)
{
    const std::string temp = path + ".part";
    {
        File f(std::fopen(temp.c_str(), "wb"));
        if (!f)
            fail(path, std::strerror(errno));
        if (!fill(f.get()) || std::fflush(f.get()) != 0) {
            // Taken before the cleanup, since closing and removing the file can overwrite errno.
            const std::string reason = std::strerror(errno);
            // Closed before the removal because Windows refuses to delete a file that is open this
            // way.
            f.reset();
            std::remove(temp.c_str());
            fail(path, reason);
        }
        // Closing can still report a write error, which FileCloser would discard. release() gives
        // up ownership first, so the file is not closed twice.
        if (std::fclose(f.release()) != 0) {
            const std::string reason = std::strerror(errno);
            std::remove(temp.c_str());
            fail(path, reason);
        }
    }
    std::error_code ec;
    // The temporary file is in the target's own directory, so this is a rename and not a copy.
    // Until it succeeds, the previous file keeps its content.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        fail(path, ec.message());
    }
}

bool writeAll(std::FILE* f, const void* data, std::size_t bytes)
{
    // Zero bytes count as success without calling fwrite, as an empty span may have a null
    // pointer.
    return bytes == 0 || std::fwrite(data, 1, bytes, f) == bytes;
}

// Samples as little-endian bytes, a block at a time where the machine's own order differs.
bool writeSamples(std::FILE* f, std::span<const std::int16_t> samples)
{
    if constexpr (std::endian::native == std::endian::little) {
        return writeAll(f, samples.data(), samples.size_bytes());
    } else {
        std::array<std::uint8_t, 1 << 14> block{};
        while (!samples.empty()) {
            const std::size_t n = std::min(samples.size(), block.size() / 2);
            for (std::size_t i = 0; i < n; ++i) {
                const auto u = static_cast<std::uint16_t>(samples[i]);
                // Low byte first: -2 is 0xFFFE as unsigned and is stored as FE, FF.
                block[2 * i] = static_cast<std::uint8_t>(u);
                block[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
            }
            if (!writeAll(f, block.data(), 2 * n))
                return false;
            samples = samples.subspan(n);
        }
        return true;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    // With an error code passed in, a missing path gives false instead of an exception;
    // directories are turned away here too.
    if (!std::filesystem::is_regular_file(p, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    std::vector<std::uint8_t> bytes = largeBuffer<std::uint8_t>(size);
    // A file that shrank after it was measured counts as unreadable, so no partly filled buffer is
    // returned. An empty file gives an empty vector, which differs from nullopt.
    if (size > 0 && std::fread(bytes.data(), 1, size, f.get()) != size)
        return std::nullopt;
    return bytes;
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    writeAtomically(path, [&](std::FILE* f) { return writeAll(f, bytes.data(), bytes.size()); });
}

void writeWavFile(const std::string& path, int sampleRate, int channels, std::span<const std::int16_t> samples,
                  std::size_t leadingSilence)
{
    writeAtomically(path, [&](std::FILE* f) {
        std::array<std::uint8_t, kWavHeaderBytes> header{};
        // leadingSilence counts single samples, not frames, at two bytes each: 44100 silent
        // samples and 100 real ones make 88400 data bytes.
        writeWavHeader(header, sampleRate, channels, 2 * (leadingSilence + samples.size()));
        if (!writeAll(f, header.data(), header.size()))
            return false;
        static constexpr std::array<std::uint8_t, 1 << 14> kSilence{};
        // Silence is written from one shared block of zeros, so its length costs no memory: 10000
        // samples are 20000 bytes, written as 16384 and then 3616.
        for (std::size_t left = 2 * leadingSilence; left > 0;) {
            const std::size_t n = std::min(left, kSilence.size());
            if (!writeAll(f, kSilence.data(), n))
                return false;
            left -= n;
        }
        return writeSamples(f, samples);
    });
}
