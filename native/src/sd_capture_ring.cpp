/*
 * Stores each captured block whole or counts it as a gap. Positions only grow between resets and
 * are reduced modulo the capacity just for indexing, so write minus read is the fill level.
 */
#include "sd_capture_ring.h"

#include <algorithm>

namespace pitchwell {

void TakeCaptureRing::reset()
{
    m_write.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    m_dropWrite.store(0, std::memory_order_relaxed);
    m_dropRead.store(0, std::memory_order_relaxed);
    m_pending = Drop{};
}

bool TakeCaptureRing::push(const float* in, std::uint32_t frames)
{
    const std::uint64_t write = m_write.load(std::memory_order_relaxed);
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    const bool fits = kCapacity - (write - read) >= frames;
    // A waiting gap needs a free slot before the next block may be stored. Without one even a
    // fitting block is dropped, and the gap grows at the same position.
    const bool slotFree = m_pending.frames == 0 ||
                          m_dropWrite.load(std::memory_order_relaxed) - m_dropRead.load(std::memory_order_acquire) <
                              kDropSlots;
    if (!fits || !slotFree) {
        m_pending.position = write;
        m_pending.frames += frames;
        return false;
    }
    if (m_pending.frames > 0) {
        const std::uint64_t slot = m_dropWrite.load(std::memory_order_relaxed);
        m_drops[slot % kDropSlots] = m_pending;
        m_dropWrite.store(slot + 1, std::memory_order_release);
        m_pending = Drop{};
    }
    for (std::uint32_t i = 0; i < frames; ++i)
        m_samples[(write + i) % kCapacity] = in[i];
    // The release pairs with the acquire load in drain: a consumer that sees this position also
    // sees the samples and the gap published before them.
    m_write.store(write + frames, std::memory_order_release);
    return true;
}

std::uint64_t TakeCaptureRing::takeTrailingDrop()
{
    const std::uint64_t frames = m_pending.frames;
    m_pending = Drop{};
    return frames;
}

} // namespace pitchwell
