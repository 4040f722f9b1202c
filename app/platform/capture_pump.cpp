/*
 * Moves captured audio from the device callback to a WAV file and a chunk stream. onData pushes
 * samples into the ring and bumps m_signal; run wakes on that and calls drainLocked, which passes
 * the samples through writeLocked and hands the sink one chunk per drain. Starting or stopping a
 * recording, switching the stream on and shutdown drain the ring too, on the caller's thread, so
 * m_mutex keeps the ring to one consumer at a time. A write error is kept in m_writeError, which
 * stopRecording throws.
 */
#include "platform/capture_pump.h"

#include "core/audio/wav_format.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <unistd.h>

namespace {

// Largest data chunk a RIFF size field can describe, kept to whole 32-bit frames.
constexpr std::uint64_t kMaxDataBytes = (0xFFFFFFFFull - 36) & ~std::uint64_t(3);

// Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768; 1.0 would give 32768, one too
// many for 16 bits, and is clamped to 32767.
std::int16_t toPcm16(float x)
{
    const long v = std::lrint(static_cast<double>(x) * 32768.0);
    return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
}

void putLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Brings the header's RIFF and data sizes up to what was written without moving the write position.
// The samples reach the file first, so the sizes never claim more than it holds.
bool writeSizes(std::FILE* file, std::uint64_t dataBytes)
{
    std::uint8_t riffSize[4];
    std::uint8_t dataSize[4];
    // The RIFF size counts everything after its own field, 36 header bytes plus the data: 1000
    // data bytes are declared as 1036 here and 1000 below.
    putLe32(riffSize, static_cast<std::uint32_t>(36 + dataBytes));
    putLe32(dataSize, static_cast<std::uint32_t>(dataBytes));
    const int fd = ::fileno(file);
    // pwrite leaves the descriptor's offset alone, so the next fwrite still appends. The chain
    // stops at the first failure, which leaves errno for the caller's message.
    return std::fflush(file) == 0 && ::pwrite(fd, riffSize, 4, 4) == 4 && ::pwrite(fd, dataSize, 4, 40) == 4;
}

} // namespace

CapturePump::CapturePump(CaptureFormat format, ChunkSink sink)
    : m_format(format)
    , m_sink(std::move(sink))
    , m_ring(static_cast<std::size_t>(kRingSeconds) * format.sampleRate * format.channels)
    , m_scratch(8192)
{
}

CapturePump::~CapturePump()
{
    // An exception leaving the destructor would end the program, and so would destroying a thread
    // that is still joinable.
    try {
        shutdown();
    } catch (...) {
    }
}

void CapturePump::onData(void* user, float*, const float* in, std::uint32_t frames)
{
    auto* self = static_cast<CapturePump*>(user);
    const std::size_t count = static_cast<std::size_t>(frames) * self->m_format.channels;
    const std::size_t pushed = self->m_ring.push(std::span<const float>(in, count));
    if (pushed < count) {
        self->m_droppedPending.fetch_add(static_cast<std::int64_t>(count - pushed), std::memory_order_relaxed);
        self->m_droppedTotal.fetch_add(static_cast<std::int64_t>(count - pushed), std::memory_order_relaxed);
    }
    self->m_signal.fetch_add(1, std::memory_order_release);
    self->m_signal.notify_one();
}

void CapturePump::startThread()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void CapturePump::run()
{
    // Read before draining: a callback that arrives during the drain changes m_signal, so the wait
    // below returns at once instead of sleeping on samples already in the ring.
    std::uint32_t seen = m_signal.load(std::memory_order_acquire);
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            drainLocked();
        }
        if (m_stopping.load(std::memory_order_acquire))
            return;
        m_signal.wait(seen, std::memory_order_acquire);
        seen = m_signal.load(std::memory_order_acquire);
    }
}

void CapturePump::shutdown()
{
    if (m_thread.joinable()) {
        // Set before the signal is bumped, so the woken thread sees it; run tests it only after a
        // drain.
        m_stopping.store(true, std::memory_order_release);
        m_signal.fetch_add(1, std::memory_order_release);
        m_signal.notify_one();
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    // With the pump thread gone, this thread takes what is left while m_streaming is still set, so
    // the last chunk reaches the sink.
    drainLocked();
    m_streaming = false;
    finishRecordingLocked();
}

// Needs m_mutex held. The sink runs under that lock, on whichever thread drains, so it must not
// call a method that locks m_mutex.
void CapturePump::drainLocked()
{
    std::vector<std::uint8_t> chunk;
    std::vector<std::uint8_t>* chunkOut = m_streaming ? &chunk : nullptr;
    while (true) {
        const std::size_t n = m_ring.pop(m_scratch);
        if (n == 0)
            break;
        writeLocked(m_scratch.data(), n, chunkOut);
    }
    // Silence in place of what the ring dropped, in whole frames.
    std::int64_t dropped = m_droppedPending.exchange(0, std::memory_order_relaxed);
    if (dropped > 0) {
        std::fill(m_scratch.begin(), m_scratch.end(), 0.0f);
        while (dropped > 0) {
            // With 8192 scratch samples, 10000 dropped ones go out as 8192 and then 1808.
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(dropped, std::int64_t(m_scratch.size())));
            writeLocked(m_scratch.data(), n, chunkOut);
            dropped -= static_cast<std::int64_t>(n);
        }
    }
    // Twice a second: a take cut off by a crash or a power cut then loses less than a second, even
    // with what still waited in the ring.
    const auto halfSecond = static_cast<std::uint64_t>(m_format.sampleRate) * m_format.channels;
    // Half a second in bytes equals rate times channels, as a 16-bit sample has two bytes: 96000
    // for 48 kHz stereo.
    if (m_file && m_writeError.empty() && m_dataBytes - m_sizedBytes >= halfSecond) {
        if (writeSizes(m_file, m_dataBytes))
            m_sizedBytes = m_dataBytes;
        else
            m_writeError = QStringLiteral("writing %1 failed: %2")
                               .arg(QString::fromStdString(m_path), errnoText(errno))
                               .toStdString();
    }
    if (chunkOut && !chunk.empty() && m_sink)
        m_sink(std::move(chunk));
}

void CapturePump::writeLocked(const float* samples, std::size_t count, std::vector<std::uint8_t>* chunk)
{
    const bool recording = m_file && m_writeError.empty() && m_format.sampleFormat == CaptureSampleFormat::Pcm16;
    if (recording || (chunk && m_format.sampleFormat == CaptureSampleFormat::Pcm16)) {
        m_bytes.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            // Unsigned, so the shift yields plain bytes, low one first: -2 becomes 0xFE, 0xFF.
            const auto v = static_cast<std::uint16_t>(toPcm16(samples[i]));
            m_bytes[2 * i] = static_cast<std::uint8_t>(v);
            m_bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        if (chunk)
            chunk->insert(chunk->end(), m_bytes.begin(), m_bytes.end());
        if (recording) {
            // Once the limit is reached take is 0 and the file stops growing, while the chunk has
            // already received every byte.
            const std::size_t room = static_cast<std::size_t>(kMaxDataBytes - m_dataBytes);
            const std::size_t take = std::min(room, m_bytes.size());
            if (take > 0 && std::fwrite(m_bytes.data(), 1, take, m_file) != take)
                m_writeError = QStringLiteral("writing %1 failed: %2")
                                   .arg(QString::fromStdString(m_path), errnoText(errno))
                                   .toStdString();
            else
                m_dataBytes += take;
        }
    } else if (chunk) {
        // Float32 capture: the stream carries the samples as they came (little-endian host).
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
        chunk->insert(chunk->end(), bytes, bytes + count * sizeof(float));
    }
}

void CapturePump::startRecording(const std::string& path)
{
    if (m_format.sampleFormat != CaptureSampleFormat::Pcm16)
        throw CaptureError(QStringLiteral("recording needs 16-bit capture"));
    // Created and given its header before the lock is taken, so a slow disk does not hold up the
    // pump here.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw CaptureError(QStringLiteral("cannot create %1: %2").arg(QString::fromStdString(path), errnoText(errno)));
    const std::vector<std::uint8_t> header = buildWav(m_format.sampleRate, m_format.channels, std::span<const std::uint8_t>{});
    // On disk at once, not when stdio's buffer fills: a take killed before its first samples
    // still opens, empty.
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0) {
        const int err = errno;
        std::fclose(file);
        throw CaptureError(QStringLiteral("cannot write %1: %2").arg(QString::fromStdString(path), errnoText(err)));
    }
    std::lock_guard lock(m_mutex);
    // What arrived before this moment belongs to the stream only.
    drainLocked();
    // Completes a recording that is still running before its fields are reused.
    finishRecordingLocked();
    m_file = file;
    m_path = path;
    m_dataBytes = 0;
    m_sizedBytes = 0;
    m_writeError.clear();
}

void CapturePump::stopRecording()
{
    std::lock_guard lock(m_mutex);
    drainLocked();
    finishRecordingLocked();
    // Thrown only after the file is closed, so a failed take still leaves the pump ready for the
    // next startRecording.
    if (!m_writeError.empty()) {
        const std::string error = std::move(m_writeError);
        m_writeError.clear();
        throw CaptureError(QString::fromStdString(error));
    }
}

bool CapturePump::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_file != nullptr;
}

void CapturePump::setStreaming(bool on)
{
    std::lock_guard lock(m_mutex);
    // Samples from before the stream started are not part of it.
    if (on && !m_streaming)
        drainLocked();
    m_streaming = on;
}

// Needs m_mutex held. A failure is not thrown but put in m_writeError, unless an earlier error is
// there: the first one is kept.
void CapturePump::finishRecordingLocked()
{
    if (!m_file)
        return;
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool patched = writeSizes(file, m_dataBytes);
    const int err = errno;
    const bool closed = std::fclose(file) == 0;
    if ((!patched || !closed) && m_writeError.empty())
        m_writeError = QStringLiteral("completing %1 failed: %2")
                           .arg(QString::fromStdString(m_path), errnoText(patched ? errno : err))
                           .toStdString();
}
