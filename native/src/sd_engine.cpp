/*
 * Runs one recording pass at a time: start() loads the backing, creates the take file, opens a
 * duplex device and starts the writer thread. The device callback then copies backing frames out
 * and pushes input into the ring, and the writer drains the ring into the file. Control crosses
 * threads through atomic flags, while the file and its frame counts pass from start() to the
 * writer and back to stop once the writer is joined. Shutdown must keep its order: recording off,
 * stream closed, writer joined, ring drained, header rewritten.
 */
#include "sd_engine.h"

#include "sd_backing.h"
#include "take_wav.h"

#include "audio_io/device_id.h"
#include "audio_io/result.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace pitchwell {

namespace {

std::atomic<bool> g_manualWriter{false};
std::atomic<TakeFileOps*> g_fileOps{nullptr};

TakeFileOps& fileOps()
{
    TakeFileOps* ops = g_fileOps.load();
    return ops ? *ops : TakeFileOps::posix();
}

// The writer's file side: converts ring chunks to 16-bit and appends them to the take.
struct FileSink {
    // Both references point into the engine, so a sink is cheap to make for each drain. The
    // scratch buffer bounds n: a chunk may not exceed kChunkSamples.
    std::FILE* file;
    std::vector<std::int16_t>& pcm;
    std::uint64_t& framesWritten;

    std::size_t put(std::size_t n)
    {
        const std::size_t written = std::fwrite(pcm.data(), sizeof(std::int16_t), n, file);
        // Counts what fwrite accepted, even on a short write, so that the header's length follows
        // the samples handed to the file.
        framesWritten += written;
        return written;
    }

    std::size_t samples(const float* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            pcm[i] = takeSample(p[i]);
        return put(n);
    }

    std::size_t zeros(std::size_t n)
    {
        std::fill_n(pcm.begin(), n, std::int16_t{0});
        return put(n);
    }
};

} // namespace

void setManualTakeWriterForTesting(bool manual) { g_manualWriter.store(manual); }

void setTakeFileOpsForTesting(TakeFileOps* ops) { g_fileOps.store(ops); }

std::int16_t takeSample(float s)
{
    const double v = std::trunc(static_cast<double>(s) * 32767.0);
    // The negated comparison is also true for NaN, which becomes 0 instead of reaching an
    // undefined integer cast. An input of -1.0 gives -32767, and only values further down reach
    // -32768.
    if (!(v >= -32768.0))
        return std::isnan(v) ? std::int16_t{0} : std::int16_t{-32768};
    return static_cast<std::int16_t>(std::min(v, 32767.0));
}

int SdEngine::build(std::unique_ptr<SdEngine>& out)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SdEngine> engine(new SdEngine());
    // Sized once here, so that neither the writer nor the final drain has to allocate.
    engine->m_pcm.assign(kChunkSamples, 0);
    if (audio_io::Context::create(engine->m_context) != audio_io::Result::Success)
        return PW_CONTEXT_FAILED;
    out = std::move(engine);
    return PW_OK;
}

SdEngine::~SdEngine()
{
    std::lock_guard lock(m_engineMutex);
    stopLocked();
    // The stream came from the context, so it has to be gone before the context is released.
    m_stream.reset();
    m_context.reset();
}

int SdEngine::backend() const { return static_cast<int>(m_context->backend()); }

// The first capture device with exactly this name wins. Returns 1 with its id as text in out, or 0
// when no name matches or the text and its terminator do not fit.
int SdEngine::findInputByName(const char* name, char* out, std::int32_t outLen)
{
    std::lock_guard lock(m_engineMutex);
    if (!name || !out || outLen < 8)
        return PW_BAD_ARGUMENT;
    std::vector<audio_io::Device> devices;
    if (m_context->devices(audio_io::Direction::Capture, devices) != audio_io::Result::Success)
        return PW_CONTEXT_FAILED;
    const std::string_view wanted(name);
    for (const audio_io::Device& device : devices) {
        if (device.name != wanted)
            continue;
        const std::string text = audio_io::idToText(device.id);
        if (text.size() + 1 > static_cast<std::size_t>(outLen))
            return 0;
        std::memcpy(out, text.c_str(), text.size() + 1);
        return 1;
    }
    return 0;
}

// Leaves the file position just past the 44 header bytes. That suits a new file, but a caller in
// the middle of a take must seek back before it appends.
bool SdEngine::writeHeader()
{
    unsigned char header[44];
    writeMonoHeader(header, static_cast<std::uint32_t>(m_framesWritten), kSampleRate);
    return std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
}

// Engine lock held, writer joined.
void SdEngine::finishFile()
{
    if (!m_file)
        return;
    writeHeader();
    std::fclose(m_file);
    m_file = nullptr;
}

int SdEngine::start(const char* backingPath, const char* takePath, const char* inputIdText, std::int32_t offsetMs)
{
    std::lock_guard lock(m_engineMutex);
    if (!takePath)
        return PW_BAD_ARGUMENT;

    // The device closes first because its callback uses the ring and the backing without a lock.
    // The writer is joined next because finishFile() closes the file it writes to.
    m_stream.reset();
    m_recording.store(false);
    m_writerRunning.store(false);
    if (m_writer.joinable())
        m_writer.join();
    finishFile(); // a pass that was not stopped: what still waits in the ring is not written

    m_writeError.store(false);
    m_backingFrames.store(0);
    if (!loadBacking(backingPath, m_backing))
        return PW_BAD_ARGUMENT;
    // The backing is interleaved stereo, so two floats make one frame.
    m_backingFrames.store(static_cast<std::int64_t>(m_backing.size() / 2));

    m_file = fileOps().createUtf8File(takePath);
    if (!m_file)
        return PW_DEVICE_FAILED;
    m_framesWritten = 0;
    m_lastHeaderFrames = 0;
    // A failed header write does not fail the start: the pass runs on, but the error flag makes
    // each writer round return false.
    if (!writeHeader() || std::fflush(m_file) != 0)
        m_writeError.store(true);

    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Duplex;
    if (inputIdText && *inputIdText)
        config.captureId = audio_io::parseIdText(inputIdText);
    config.captureChannels = 1;
    config.playbackChannels = 2;
    config.sampleRate = kSampleRate;
    config.periodMs = kPeriodMs;
    config.onData = &SdEngine::onData;
    config.user = this;
    // No writer thread exists yet, so the file can be closed here without a join.
    if (const audio_io::Result r = m_context->open(config, m_stream); r != audio_io::Result::Success) {
        m_stream.reset();
        std::fclose(std::exchange(m_file, nullptr));
        releaseBacking();
        return audio_io::takeDeviceOpenCode(r);
    }

    // An offset of 250 ms starts at frame 11025, and a negative one starts at 0. The 64-bit
    // product matters: 32 bits would overflow beyond about 48 seconds.
    m_backingPosition.store(offsetMs > 0 ? std::int64_t{offsetMs} * kSampleRate / 1000 : 0);
    m_recordedFrames.store(0);
    m_ring.reset();
    m_overrun.store(false);
    m_inputPeak.store(0.0);
    // Must be set before the thread starts, or writerLoop() could see false and end at once.
    m_writerRunning.store(true);
    if (!g_manualWriter.load())
        m_writer = std::thread([this] { writerLoop(); });
    // Set before the device starts, so that the first callback's input is already kept.
    m_recording.store(true);

    if (const audio_io::Result r = m_stream->start(); r != audio_io::Result::Success) {
        m_recording.store(false);
        m_writerRunning.store(false);
        // The writer may be inside a round, so it is joined before its file is closed.
        if (m_writer.joinable())
            m_writer.join();
        m_stream.reset();
        std::fclose(std::exchange(m_file, nullptr));
        releaseBacking();
        return audio_io::takeDeviceStartCode(r);
    }
    return PW_OK;
}

// No device open. A failed start lets go of its backing too: it may hold over a gigabyte.
void SdEngine::releaseBacking()
{
    m_backingFrames.store(0);
    // clear() alone keeps the capacity, so shrink_to_fit() asks for the memory back.
    m_backing.clear();
    m_backing.shrink_to_fit();
}

std::int64_t SdEngine::stop()
{
    std::lock_guard lock(m_engineMutex);
    return stopLocked();
}

std::int64_t SdEngine::stopLocked()
{
    if (!m_stream && !m_file)
        return PW_NO_ENGINE;
    m_recording.store(false);
    if (m_stream) {
        // For 40 ms, four periods of 10 ms, the callback plays silence, so the output is already
        // quiet when the stream closes.
        m_muting.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(kMuteWaitMs));
        m_stream.reset();
    }
    // Cleared once the stream is gone, or the next pass would stay silent and record nothing.
    m_muting.store(false);
    m_writerRunning.store(false);
    if (m_writer.joinable())
        m_writer.join();
    if (m_file) {
        // With the writer joined, this thread takes over the file and stores what the last round
        // left in the ring.
        FileSink sink{m_file, m_pcm, m_framesWritten};
        // A drop after the last stored block still counts: the take keeps every recorded frame.
        if (m_ring.drain(sink, kChunkSamples)) {
            for (std::uint64_t rest = m_ring.takeTrailingDrop(); rest > 0;) {
                // A drop of 20000 frames is written as 16384 zeros and then 3616, as the scratch
                // buffer holds one chunk.
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(rest, kChunkSamples));
                if (sink.zeros(n) != n)
                    break;
                rest -= n;
            }
        }
        finishFile();
    }
    releaseBacking();
    // Rounds down: 66150 frames give 1500 ms. The count outlives the closed file and is reset by
    // the next start().
    return static_cast<std::int64_t>(m_framesWritten * 1000 / kSampleRate);
}

// Takes no lock. Each field is loaded on its own, so the values may stem from different callbacks.
SdState SdEngine::state() const
{
    SdState s{};
    s.playedFrames = m_backingPosition.load(std::memory_order_acquire);
    s.recordedFrames = m_recordedFrames.load(std::memory_order_acquire);
    s.sampleRate = kSampleRate;
    const std::int64_t length = m_backingFrames.load(std::memory_order_acquire);
    // Without a backing the length is 0 and this stays 0, however far the position runs.
    s.backingFinished = length > 0 && s.playedFrames >= length ? 1 : 0;
    s.inputPeak = m_inputPeak.load(std::memory_order_acquire);
    s.recording = m_recording.load(std::memory_order_acquire) ? 1 : 0;
    return s;
}

bool SdEngine::writerRound()
{
    if (!m_file || m_writeError.load())
        return false;
    FileSink sink{m_file, m_pcm, m_framesWritten};
    if (!m_ring.drain(sink, kChunkSamples)) {
        m_writeError.store(true);
        return false;
    }
    if (m_framesWritten - m_lastHeaderFrames >= kHeaderEveryFrames) {
        // Moved on before the attempt, so a failed ftello() waits for another 22050 frames instead
        // of retrying every round.
        m_lastHeaderFrames = m_framesWritten;
        // writeHeader() jumps to the start of the file; without this saved position the next
        // samples would overwrite the beginning of the take.
        const off_t position = ::ftello(m_file);
        if (position >= 0) {
            writeHeader();
            ::fseeko(m_file, position, SEEK_SET);
            std::fflush(m_file);
        }
    }
    return true;
}

// A failed round ends the thread early, but it stays joinable, so stop and start still have to
// join it.
void SdEngine::writerLoop()
{
    while (m_writerRunning.load(std::memory_order_acquire)) {
        if (!writerRound())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriterWaitMs));
    }
}

void SdEngine::onData(void* user, float* out, const float* in, std::uint32_t frames)
{
    auto* self = static_cast<SdEngine*>(user);
    // Returns before the position moves or input is stored, so muted periods count as neither
    // played nor recorded.
    if (self->m_muting.load(std::memory_order_acquire)) {
        if (out)
            std::fill_n(out, 2 * static_cast<std::size_t>(frames), 0.0f);
        return;
    }
    const std::int64_t position = self->m_backingPosition.load(std::memory_order_relaxed);
    if (out) {
        const std::int64_t length = self->m_backingFrames.load(std::memory_order_relaxed);
        const float* backing = self->m_backing.data();
        for (std::uint32_t k = 0; k < frames; ++k) {
            const std::int64_t frame = position + k;
            const bool inside = frame < length;
            out[2 * k] = inside ? backing[2 * frame] : 0.0f;
            out[2 * k + 1] = inside ? backing[2 * frame + 1] : 0.0f;
        }
    }
    // Moves on past the end of the backing too, which is how state() can tell that it has
    // finished.
    self->m_backingPosition.store(position + frames, std::memory_order_release);

    if (!in || !self->m_recording.load(std::memory_order_acquire))
        return;
    if (self->m_ring.push(in, frames)) {
        // The peak falls by a tenth per callback unless a louder sample lifts it: 0.5 followed by
        // silence reads 0.45, then 0.405.
        double peak = self->m_inputPeak.load(std::memory_order_relaxed) * 0.9;
        for (std::uint32_t i = 0; i < frames; ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(in[i])));
        self->m_inputPeak.store(peak, std::memory_order_release);
    } else {
        self->m_overrun.store(true, std::memory_order_relaxed);
    }
    // Counts frames the ring refused as well, so this is the length of the input, not of what was
    // stored.
    self->m_recordedFrames.fetch_add(frames, std::memory_order_release);
}

} // namespace pitchwell
