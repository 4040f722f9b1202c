/*
 * Turns WAV data into a SoundSource whose sample pointer is ready for the mixer. Both factories
 * check the header through parseOrThrow and count whole frames, then either copy the samples into
 * the object's vector or point straight into a private file mapping. The object owns whichever
 * memory its pointer refers to, so the pointer holds for as long as the object lives.
 */
#include "platform/playback/sound_source.h"

#include "core/audio/wav_format.h"
#include "platform/playback/playback_engine.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "PCM is read in place as little-endian");

namespace {

WavData parseOrThrow(std::span<const std::uint8_t> bytes, const std::string& name)
{
    const std::optional<WavData> wav = parseWav(bytes);
    if (!wav || wav->channels < 1 || wav->channels > 2)
        throw PlaybackError("not a 16-bit mono or stereo PCM WAV: " + name);
    return *wav;
}

std::uint32_t frameCount(const WavData& wav)
{
    // A trailing partial frame is not played; more than 2^32 - 1 frames cannot occur in a WAV.
    return static_cast<std::uint32_t>(wav.pcm.size() / static_cast<std::size_t>(wav.bytesPerFrame()));
}

} // namespace

std::unique_ptr<SoundSource> SoundSource::fromBytes(std::string name, std::span<const std::uint8_t> bytes)
{
    const WavData wav = parseOrThrow(bytes, name);
    std::unique_ptr<SoundSource> s(new SoundSource);
    s->m_name = std::move(name);
    s->m_sampleRate = wav.sampleRate;
    s->m_channels = wav.channels;
    s->m_frames = frameCount(wav);
    // Sized from whole frames, so the copy leaves out a trailing partial frame: 10 bytes of stereo
    // data give 2 frames, 4 samples and 8 bytes copied.
    s->m_owned.resize(static_cast<std::size_t>(s->m_frames) * static_cast<std::size_t>(wav.channels));
    // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
    if (!s->m_owned.empty())
        std::memcpy(s->m_owned.data(), wav.pcm.data(), s->m_owned.size() * 2);
    s->m_samples = s->m_owned.data();
    return s;
}

std::unique_ptr<SoundSource> SoundSource::fromFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PlaybackError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // An empty file is turned away here because mmap refuses a length of 0.
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        throw PlaybackError("not a 16-bit mono or stereo PCM WAV: " + path);
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        throw PlaybackError("cannot map " + path + ": " + std::strerror(errno));
    std::unique_ptr<SoundSource> s(new SoundSource);
    // Handed to the object before parsing, so that its destructor unmaps the file if parseOrThrow
    // throws. The mapping itself outlives the closed descriptor.
    s->m_map = map;
    s->m_mapBytes = size;
    s->m_name = path;
    const WavData wav = parseOrThrow({static_cast<const std::uint8_t*>(map), size}, path);
    s->m_sampleRate = wav.sampleRate;
    s->m_channels = wav.channels;
    s->m_frames = frameCount(wav);
    // The mapping starts on a page boundary, so the offset of the samples in the file decides:
    // offset 44 is read in place, offset 45 is copied.
    if (reinterpret_cast<std::uintptr_t>(wav.pcm.data()) % alignof(std::int16_t) == 0) {
        s->m_samples = reinterpret_cast<const std::int16_t*>(wav.pcm.data());
    } else {
        // An odd chunk layout: the samples cannot be read in place, so this one is copied.
        s->m_owned.resize(static_cast<std::size_t>(s->m_frames) * static_cast<std::size_t>(wav.channels));
        std::memcpy(s->m_owned.data(), wav.pcm.data(), s->m_owned.size() * 2);
        s->m_samples = s->m_owned.data();
    }
    return s;
}

SoundSource::~SoundSource()
{
    // Null for a source made from bytes, which has only its vector to free.
    if (m_map)
        ::munmap(m_map, m_mapBytes);
}
