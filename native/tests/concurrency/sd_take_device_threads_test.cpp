// The take device's capture ring and writer on real threads: the audio side pushes blocks while
// the consumer drains at its own pace, and every sample must land at its time, dropped blocks as
// zeros of the same length. Under ThreadSanitizer this is the ring's race check.

#include "support/take_device_test_support.h"

#include "sd_capture_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace take_device_test;

namespace {

constexpr std::uint32_t kBlock = 441;

float rampValue(std::uint64_t frame) { return static_cast<float>(1 + frame % 30000); }

// Checks that `take` is made of whole blocks, each either the ramp at its own time or zeros.
void expectBlocksAtTheirTime(const std::vector<float>& take, std::uint64_t frames, std::uint64_t* droppedBlocks)
{
    ASSERT_EQ(take.size(), frames);
    *droppedBlocks = 0;
    for (std::uint64_t b = 0; b * kBlock < frames; ++b) {
        const std::uint64_t first = b * kBlock;
        const bool dropped = take[first] == 0.0f;
        *droppedBlocks += dropped ? 1 : 0;
        for (std::uint64_t i = first; i < first + kBlock; ++i)
            ASSERT_EQ(take[i], dropped ? 0.0f : rampValue(i)) << "frame " << i;
    }
}

struct VectorSink {
    std::vector<float>& out;
    std::size_t samples(const float* p, std::size_t n)
    {
        out.insert(out.end(), p, p + n);
        return n;
    }
    std::size_t zeros(std::size_t n)
    {
        out.insert(out.end(), n, 0.0f);
        return n;
    }
};

TEST(TakeCaptureRingThreads, ConsumerRacingTheProducerKeepsEverySampleInPlace)
{
    pitchwell::TakeCaptureRing ring;
    ring.reset();
    constexpr std::uint64_t kBlocks = 6000; // 2.6 M frames, ten times the ring
    std::atomic<bool> done{false};
    std::vector<float> take;
    std::thread consumer([&] {
        VectorSink sink{take};
        while (!done.load(std::memory_order_acquire))
            ring.drain(sink, 16384);
        ring.drain(sink, 16384);
        take.insert(take.end(), ring.takeTrailingDrop(), 0.0f);
    });
    std::vector<float> block(kBlock);
    for (std::uint64_t b = 0; b < kBlocks; ++b) {
        for (std::uint32_t i = 0; i < kBlock; ++i)
            block[i] = rampValue(b * kBlock + i);
        ring.push(block.data(), kBlock);
    }
    done.store(true, std::memory_order_release);
    consumer.join();
    std::uint64_t dropped = 0;
    expectBlocksAtTheirTime(take, kBlocks * kBlock, &dropped);
    RecordProperty("dropped_blocks", static_cast<int>(dropped));
}

class TakeWriterThreadTest : public TakeDeviceOnTestBackend {
protected:
    TakeWriterThreadTest() : TakeDeviceOnTestBackend(false) {}
};

TEST_F(TakeWriterThreadTest, WriterThreadWritesWhatTheCallbackCaptures)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    auto stream = testBackend().lastStream();
    constexpr std::uint64_t kFrames = 2000 * kBlock;
    std::vector<float> input(kFrames);
    for (std::uint64_t i = 0; i < kFrames; ++i)
        input[i] = exactInput(static_cast<int>(rampValue(i)));
    // Polling the state from another thread while the device and the writer run.
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done.load()) {
            SdState s{};
            sd_get_state(&s);
            EXPECT_LE(s.recordedFrames, static_cast<std::int64_t>(kFrames));
        }
    });
    for (std::uint64_t at = 0; at < kFrames; at += 100 * kBlock)
        stream.run(100 * kBlock, std::span<const float>(input).subspan(at, 100 * kBlock));
    done.store(true);
    poller.join();
    const std::int64_t ms = sd_stop();
    const std::vector<std::int16_t> samples = takeSamples(readBytes(path("t.wav")));
    EXPECT_EQ(ms, static_cast<std::int64_t>(samples.size() * 1000 / 44100));
    std::vector<float> take(samples.begin(), samples.end());
    std::uint64_t dropped = 0;
    expectBlocksAtTheirTime(take, kFrames, &dropped);
}

} // namespace
