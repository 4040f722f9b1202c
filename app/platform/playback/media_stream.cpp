#include "platform/playback/media_stream.h"

#include "platform/playback/media_decoder.h"
#include "platform/playback/media_error.h"
#include "platform/playback/tempo_filter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 1'024;
constexpr std::size_t kBlocks = 64; // about 1.5 s ahead at rate 1
// What a fresh ring holds before its first frame is heard (about 370 ms at rate 1): a ring played
// as soon as it has a block runs dry within the mixer's first block or two whenever the feeder is
// slow to follow, and the silence then falls inside the audio and delays everything after it.
constexpr std::size_t kPrimeBlocks = 16;
constexpr std::size_t kReadFrames = 4'096;
constexpr std::uint64_t kMicrosMask = (std::uint64_t{1} << 48) - 1;

struct Block {
    double startMs = 0.0;    // file time of the first frame
    double msPerFrame = 0.0; // file time per output frame (the rate over the output rate)
    std::size_t frames = 0;
    bool end = false; // the last block of the file
    std::array<float, 2 * kBlockFrames> data{};
};

// The audio of one stretch between seeks, written by the feeder and read by the mixer.
struct Ring {
    explicit Ring(std::uint64_t epochOf) : epoch(epochOf) {}
    const std::uint64_t epoch;
    std::array<Block, kBlocks> blocks{};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> read{0};
    std::atomic<bool> endWritten{false};
    std::atomic<bool> primed{false}; // set by the mixer when it starts to play the ring
    std::size_t offset = 0; // mixer only: frames already taken from the block at `read`
};

// The position travels with the low 16 bits of its epoch, so the mixer never overwrites the
// target of a seek with a time from before it.
std::uint64_t packPosition(std::uint64_t epoch, double ms)
{
    const auto micros = static_cast<std::uint64_t>(std::max(0.0, std::round(ms * 1000.0)));
    return ((epoch & 0xFFFF) << 48) | (micros & kMicrosMask);
}

} // namespace

struct MediaStream::Impl {
    std::unique_ptr<MediaDecoder> decoder; // the feeder's once it runs
    int outputRate = 44'100;
    int channels = 2;
    std::atomic<std::int64_t> durationMs{0};

    std::mutex mutex;
    std::condition_variable wake;     // the feeder waits on it
    std::condition_variable buffered; // waitBuffered waits on it
    std::shared_ptr<Ring> current;
    std::vector<std::shared_ptr<Ring>> retired;
    std::uint64_t epoch = 0;
    double rate = 1.0;
    std::int64_t targetMs = 0;
    bool stopping = false;
    std::thread feeder;

    // Shared with the mixer's thread.
    std::atomic<Ring*> published{nullptr};
    std::atomic<Ring*> hazard{nullptr}; // the ring the mixer may be reading
    std::atomic<std::uint64_t> position{0};
    std::atomic<std::uint64_t> currentEpoch{0};
    std::atomic<std::uint64_t> finishedEpoch{0};

    // With the mutex held: a fresh ring from `ms` on.
    void startSegment(std::int64_t ms)
    {
        ++epoch;
        auto ring = std::make_shared<Ring>(epoch);
        if (current)
            retired.push_back(current);
        current = ring;
        position.store(packPosition(epoch, static_cast<double>(ms)));
        currentEpoch.store(epoch);
        published.store(ring.get());
        targetMs = ms;
        // Rings the mixer has moved past are freed; the feeder holds its own reference.
        Ring* inUse = hazard.load();
        std::erase_if(retired, [inUse](const std::shared_ptr<Ring>& r) { return r.get() != inUse; });
        wake.notify_all();
    }

    std::size_t pull(float* out, std::size_t frames) noexcept
    {
        Ring* r = nullptr;
        do {
            r = published.load();
            hazard.store(r);
        } while (r != published.load());
        if (!r)
            return 0;
        if (!r->primed.load(std::memory_order_relaxed)) {
            // Silence without time passing: the position stays at the seek target until the
            // ring can carry the start, then the audio runs on from exactly there.
            const std::uint64_t held = r->written.load(std::memory_order_acquire) - r->read.load(std::memory_order_relaxed);
            if (held < kPrimeBlocks && !r->endWritten.load(std::memory_order_acquire))
                return 0;
            r->primed.store(true, std::memory_order_release);
        }
        const auto ch = static_cast<std::size_t>(channels);
        std::size_t got = 0;
        double atMs = -1.0;
        while (got < frames) {
            const std::uint64_t rd = r->read.load(std::memory_order_relaxed);
            if (rd == r->written.load(std::memory_order_acquire))
                break;
            const Block& b = r->blocks[rd % kBlocks];
            const std::size_t n = std::min(frames - got, b.frames - r->offset);
            std::memcpy(out + got * ch, b.data.data() + r->offset * ch, n * ch * sizeof(float));
            got += n;
            r->offset += n;
            atMs = b.startMs + static_cast<double>(r->offset) * b.msPerFrame;
            if (r->offset >= b.frames) {
                if (b.end) {
                    finishedEpoch.store(r->epoch);
                    break; // the end block stays, so the stream stays finished
                }
                r->offset = 0;
                r->read.store(rd + 1, std::memory_order_release);
            }
        }
        if (atMs >= 0.0) {
            std::uint64_t old = position.load();
            if ((old >> 48) == (r->epoch & 0xFFFF))
                position.compare_exchange_strong(old, packPosition(r->epoch, atMs));
        }
        return got;
    }

    void run()
    {
        std::shared_ptr<Ring> ring;
        std::unique_ptr<TempoFilter> filter;
        std::vector<float> input;
        std::vector<float> fifo;
        std::size_t fifoAt = 0;
        double segmentRate = 1.0;
        double segmentStartMs = 0.0;
        std::int64_t segmentOut = 0;
        std::int64_t segmentIn = 0;
        bool inputDone = false;
        bool endPushed = false;
        const auto ch = static_cast<std::size_t>(channels);
        const int sourceRate = decoder->sampleRate();

        std::unique_lock lock(mutex);
        while (!stopping) {
            if (ring != current) {
                ring = current;
                segmentRate = rate;
                segmentStartMs = static_cast<double>(targetMs);
                lock.unlock();
                fifo.clear();
                fifoAt = 0;
                segmentOut = 0;
                segmentIn = 0;
                inputDone = false;
                endPushed = false;
                filter.reset();
                try {
                    decoder->seek(std::llround(segmentStartMs * sourceRate / 1000.0));
                    if (sourceRate != outputRate || segmentRate != 1.0)
                        filter = std::make_unique<TempoFilter>(sourceRate, channels, outputRate, segmentRate);
                } catch (const MediaError&) {
                    inputDone = true; // what cannot be sought or filtered ends here
                }
                lock.lock();
                continue;
            }
            const bool room = ring->written.load() - ring->read.load() < kBlocks;
            if (endPushed || !room) {
                wake.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            lock.unlock();

            while ((fifo.size() - fifoAt) / ch < kBlockFrames && !inputDone) {
                input.clear();
                try {
                    if (decoder->read(input, kReadFrames)) {
                        segmentIn += static_cast<std::int64_t>(input.size() / ch);
                        if (filter)
                            filter->push(input.data(), input.size() / ch, fifo);
                        else
                            fifo.insert(fifo.end(), input.begin(), input.end());
                        continue;
                    }
                    if (filter)
                        filter->finish(fifo);
                } catch (const MediaError&) {
                    // A file that breaks off mid-way ends where it broke.
                }
                inputDone = true;
                if (durationMs.load() == 0)
                    durationMs.store(std::llround(segmentStartMs + static_cast<double>(segmentIn) * 1000.0 / sourceRate));
            }
            const std::size_t n = std::min(kBlockFrames, (fifo.size() - fifoAt) / ch);
            const std::uint64_t w = ring->written.load(std::memory_order_relaxed);
            Block& b = ring->blocks[w % kBlocks];
            b.msPerFrame = segmentRate * 1000.0 / outputRate;
            b.startMs = segmentStartMs + static_cast<double>(segmentOut) * b.msPerFrame;
            b.frames = n;
            std::copy_n(fifo.begin() + static_cast<std::ptrdiff_t>(fifoAt), n * ch, b.data.begin());
            fifoAt += n * ch;
            segmentOut += static_cast<std::int64_t>(n);
            b.end = inputDone && fifo.size() == fifoAt;
            if (fifoAt > fifo.size() / 2) {
                fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(fifoAt));
                fifoAt = 0;
            }
            ring->written.store(w + 1, std::memory_order_release);
            if (b.end) {
                endPushed = true;
                ring->endWritten.store(true);
            }
            lock.lock();
            buffered.notify_all();
        }
    }
};

std::shared_ptr<MediaStream> MediaStream::open(const std::string& path, int outputRate)
{
    return open(MediaDecoder::open(path), outputRate);
}

std::shared_ptr<MediaStream> MediaStream::open(std::unique_ptr<MediaDecoder> decoder, int outputRate)
{
    std::shared_ptr<MediaStream> stream(new MediaStream);
    auto impl = std::make_shared<Impl>();
    impl->outputRate = outputRate;
    impl->channels = decoder->channels();
    impl->durationMs.store(std::llround(static_cast<double>(decoder->durationFrames()) * 1000.0 / decoder->sampleRate()));
    impl->decoder = std::move(decoder);
    {
        std::lock_guard lock(impl->mutex);
        impl->startSegment(0);
    }
    impl->feeder = std::thread([raw = impl.get()] { raw->run(); });
    stream->m_impl = std::move(impl);
    return stream;
}

MediaStream::~MediaStream()
{
    if (!m_impl)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        m_impl->wake.notify_all();
    }
    if (m_impl->feeder.joinable())
        m_impl->feeder.join();
}

int MediaStream::channels() const noexcept { return m_impl->channels; }

std::size_t MediaStream::pull(float* out, std::size_t frames) noexcept { return m_impl->pull(out, frames); }

std::int64_t MediaStream::durationMs() const { return m_impl->durationMs.load(); }

std::int64_t MediaStream::positionMs() const
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(m_impl->position.load() & kMicrosMask) / 1000.0));
}

void MediaStream::seekMs(std::int64_t ms)
{
    const std::int64_t duration = m_impl->durationMs.load();
    ms = std::max<std::int64_t>(0, duration > 0 ? std::min(ms, duration) : ms);
    std::lock_guard lock(m_impl->mutex);
    m_impl->startSegment(ms);
}

void MediaStream::setRate(double rate)
{
    rate = std::clamp(std::isfinite(rate) ? rate : 1.0, 0.5, 2.0);
    const std::int64_t at = positionMs();
    std::lock_guard lock(m_impl->mutex);
    if (rate == m_impl->rate)
        return;
    m_impl->rate = rate;
    m_impl->startSegment(at);
}

double MediaStream::rate() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->rate;
}

bool MediaStream::finished() const { return m_impl->finishedEpoch.load() == m_impl->currentEpoch.load(); }

bool MediaStream::waitBuffered(std::size_t frames, std::chrono::milliseconds limit)
{
    Impl& d = *m_impl;
    std::unique_lock lock(d.mutex);
    return d.buffered.wait_for(lock, limit, [&d, frames] {
        const Ring& r = *d.current;
        const std::uint64_t blocks = r.written.load() - r.read.load();
        if (r.endWritten.load() || blocks == kBlocks)
            return true;
        // A ring that is not playing yet needs its start as well, or the mixer would hear nothing.
        if (!r.primed.load() && blocks < kPrimeBlocks)
            return false;
        return blocks * kBlockFrames >= frames + kBlockFrames;
    });
}
