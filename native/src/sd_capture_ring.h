#pragma once
// The take device's capture ring: one producer (the audio callback) stores mono samples, one
// consumer (the writer) takes them in order. When a block does not fit it is dropped, and the ring
// remembers where: the consumer gets the samples captured before the drop, then as many zeros as
// were dropped, then the later samples, so every sample keeps its time in the take.
//
// Positions count samples since reset(). A drop is kept by the producer until its next stored
// block (consecutive drops at one position add up) and published just before that block, so the
// consumer, which reads up to the write position it loaded, always sees the drops in front of it.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pitchwell {

class TakeCaptureRing {
public:
    static constexpr std::uint64_t kCapacity = 262144;
    static constexpr std::uint64_t kDropSlots = 1024;

    TakeCaptureRing() : m_samples(kCapacity, 0.0f) {}

    // Neither side may run.
    void reset();

    // Producer. Stores the block, or drops it when it does not fit (also when every drop slot is
    // taken, which needs the writer to stall for more than a thousand blocks). True when stored.
    bool push(const float* in, std::uint32_t frames);

    // Consumer. Hands everything published so far to `sink` in order, in chunks of at most
    // `chunk`: sink.samples(const float*, n) and sink.zeros(n), each answering how many it took;
    // a chunk taken short ends the drain (the samples taken count as read). False then.
    template <typename Sink>
    bool drain(Sink& sink, std::size_t chunk);

    // Consumer, once the producer has stopped for good: the drop after the last stored block, which
    // was never published; answers its length and forgets it.
    std::uint64_t takeTrailingDrop();

    std::uint64_t writePosition() const { return m_write.load(std::memory_order_acquire); }
    std::uint64_t readPosition() const { return m_read.load(std::memory_order_acquire); }

private:
    struct Drop {
        std::uint64_t position = 0;
        std::uint64_t frames = 0;
    };

    template <typename Sink>
    bool drainSamples(Sink& sink, std::uint64_t end, std::size_t chunk);

    std::vector<float> m_samples;
    std::atomic<std::uint64_t> m_write{0};
    std::atomic<std::uint64_t> m_read{0};

    std::array<Drop, kDropSlots> m_drops{};
    std::atomic<std::uint64_t> m_dropWrite{0};
    std::atomic<std::uint64_t> m_dropRead{0};
    Drop m_pending{}; // producer only, until published
};

template <typename Sink>
bool TakeCaptureRing::drainSamples(Sink& sink, std::uint64_t end, std::size_t chunk)
{
    std::uint64_t read = m_read.load(std::memory_order_relaxed);
    while (read < end) {
        const std::uint64_t index = read % kCapacity;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({end - read, chunk, kCapacity - index}));
        const std::size_t taken = sink.samples(m_samples.data() + index, n);
        read += taken;
        m_read.store(read, std::memory_order_release);
        if (taken != n)
            return false;
    }
    return true;
}

template <typename Sink>
bool TakeCaptureRing::drain(Sink& sink, std::size_t chunk)
{
    const std::uint64_t end = m_write.load(std::memory_order_acquire);
    const std::uint64_t published = m_dropWrite.load(std::memory_order_acquire);
    for (std::uint64_t d = m_dropRead.load(std::memory_order_relaxed); d < published; ++d) {
        Drop& drop = m_drops[d % kDropSlots];
        if (drop.position > end)
            break;
        if (!drainSamples(sink, drop.position, chunk))
            return false;
        while (drop.frames > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(drop.frames, chunk));
            const std::size_t taken = sink.zeros(n);
            drop.frames -= taken;
            if (taken != n)
                return false;
        }
        m_dropRead.store(d + 1, std::memory_order_release);
    }
    return drainSamples(sink, end, chunk);
}

} // namespace pitchwell
