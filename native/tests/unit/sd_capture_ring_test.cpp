// The take device's capture ring, driven by hand: a drop that happens while older samples still
// wait must come out after them, and a consumer that takes a chunk short keeps its place.

#include "sd_capture_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pitchwell::TakeCaptureRing;

constexpr std::uint32_t kBlock = 441;

// Takes everything, or only `limit` samples in all when a limit is set.
struct Sink {
    std::vector<float> out;
    std::size_t limit = SIZE_MAX;

    std::size_t accept(std::size_t n) { return std::min(n, limit - std::min(limit, out.size())); }
    std::size_t samples(const float* p, std::size_t n)
    {
        const std::size_t taken = accept(n);
        out.insert(out.end(), p, p + taken);
        return taken;
    }
    std::size_t zeros(std::size_t n)
    {
        const std::size_t taken = accept(n);
        out.insert(out.end(), taken, 0.0f);
        return taken;
    }
};

class CaptureRingTest : public ::testing::Test {
protected:
    void SetUp() override { m_ring.reset(); }

    bool pushBlock()
    {
        std::vector<float> block(kBlock);
        for (std::uint32_t i = 0; i < kBlock; ++i)
            block[i] = static_cast<float>(++m_next);
        return m_ring.push(block.data(), kBlock);
    }

    TakeCaptureRing m_ring;
    std::uint64_t m_next = 0; // the value of the last sample made: its frame + 1
};

TEST_F(CaptureRingTest, DropWhileOlderSamplesWaitComesOutAfterThem)
{
    const std::uint64_t fit = TakeCaptureRing::kCapacity / kBlock; // 594 blocks
    for (std::uint64_t b = 0; b < fit; ++b)
        ASSERT_TRUE(pushBlock());
    EXPECT_FALSE(pushBlock()) << "the ring is full";
    EXPECT_FALSE(pushBlock());

    // The writer has taken only 1000 samples when room appears for the next block.
    Sink first;
    first.limit = 1000;
    EXPECT_FALSE(m_ring.drain(first, 16384));
    EXPECT_EQ(m_ring.readPosition(), 1000u);
    ASSERT_TRUE(pushBlock());

    Sink rest;
    ASSERT_TRUE(m_ring.drain(rest, 16384));
    std::vector<float> take = first.out;
    take.insert(take.end(), rest.out.begin(), rest.out.end());
    const std::uint64_t stored = fit * kBlock;
    ASSERT_EQ(take.size(), stored + 2 * kBlock + kBlock);
    for (std::uint64_t i = 0; i < take.size(); ++i) {
        const float expected = i < stored ? static_cast<float>(i + 1)
                               : i < stored + 2 * kBlock ? 0.0f
                                                         : static_cast<float>(i + 1);
        ASSERT_EQ(take[i], expected) << "frame " << i;
    }
    EXPECT_EQ(m_ring.takeTrailingDrop(), 0u);
}

TEST_F(CaptureRingTest, TrailingDropIsHandedOverOnlyOnce)
{
    for (std::uint64_t b = 0; b < TakeCaptureRing::kCapacity / kBlock; ++b)
        ASSERT_TRUE(pushBlock());
    EXPECT_FALSE(pushBlock());
    Sink sink;
    ASSERT_TRUE(m_ring.drain(sink, 16384));
    EXPECT_EQ(sink.out.size(), TakeCaptureRing::kCapacity / kBlock * kBlock) << "an unpublished drop waits";
    EXPECT_EQ(m_ring.takeTrailingDrop(), kBlock);
    EXPECT_EQ(m_ring.takeTrailingDrop(), 0u);
}

} // namespace
