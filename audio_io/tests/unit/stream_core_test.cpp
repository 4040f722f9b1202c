// The device-side glue of every stream: the silent lead-in a playback stream hands the device
// before the owner's first frame, on every start.

#include "stream_core.h"

#include <gtest/gtest.h>


namespace {

using audio_io::StreamConfig;
using audio_io::StreamCore;
using audio_io::StreamKind;

// Writes 1, 2, 3 … (the owner's frame number plus one) into both channels.
struct Owner {
    static void onData(void* user, float* out, const float*, std::uint32_t frames)
    {
        auto* o = static_cast<Owner*>(user);
        for (std::uint32_t f = 0; f < frames; ++f) {
            // Counted up before writing, so the first frame is 1 and cannot be mistaken for the
            // zeros of the lead-in.
            ++o->frames;
            out[2 * f] = static_cast<float>(o->frames);
            out[2 * f + 1] = static_cast<float>(o->frames);
        }
    }

    StreamConfig config()
    {
        StreamConfig c;
        c.kind = StreamKind::Playback;
        c.playbackChannels = 2;
        c.onData = &Owner::onData;
        c.user = this;
        return c;
    }

    // Runs on across stops and starts, which shows whether a restart loses or repeats an owner's
    // frame.
    std::int64_t frames = 0;
};

// Runs `total` device frames in blocks of `block`; answers the left channel.
std::vector<float> play(StreamCore& core, std::uint32_t total, std::uint32_t block)
{
    std::vector<float> left;
    std::vector<float> out(2 * block);
    // Whole blocks only, so the result can be longer than total: 4224 frames in blocks of 1000
    // give 5000.
    for (std::uint32_t done = 0; done < total; done += block) {
        // A sample that process() leaves unwritten shows up as -1, which is neither silence nor an
        // owner's frame.
        std::fill(out.begin(), out.end(), -1.0f);
        core.process(out.data(), nullptr, block);
        for (std::uint32_t f = 0; f < block; ++f)
            left.push_back(out[2 * f]);
    }
    return left;
}

TEST(StreamCoreLeadIn, TheOwnersFirstFrameFollowsTheSilenceOnEveryStart)
{
    struct Case {
        std::uint32_t leadIn;
        std::uint32_t block;
    };
    // No lead-in; one that ends exactly on a block edge (4 × 264); one that reaches 56 frames into
    // the second block; one that ends inside the fourth block; and one shorter than a single
    // block.
    const Case cases[] = {{0, 264}, {1056, 264}, {1056, 1000}, {1000, 264}, {100, 441}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead-in " << c.leadIn << ", blocks of " << c.block);
        Owner owner;
        StreamCore core(owner.config(), 0, 4096);
        core.setLeadIn(c.leadIn);
        for (int start = 0; start < 2; ++start) {
            core.setRunning(true);
            const std::int64_t before = owner.frames;
            const std::vector<float> left = play(core, 4 * 1056, c.block);
            for (std::size_t i = 0; i < left.size(); ++i) {
                // With a lead-in of 100 and 4310 owner's frames already played, device frames 0 to
                // 99 must be 0 and frame 100 must be 4311.
                const float expected = i < c.leadIn ? 0.0f : static_cast<float>(before + 1 + static_cast<std::int64_t>(i - c.leadIn));
                ASSERT_EQ(left[i], expected) << "device frame " << i << " after start " << start;
            }
            core.setRunning(false);
        }
    }
}

TEST(StreamCoreLeadIn, CaptureStreamsGetNoLeadIn)
{
    std::int64_t seen = 0;
    StreamConfig c;
    c.kind = StreamKind::Capture;
    c.captureChannels = 1;
    c.onData = [](void* user, float*, const float*, std::uint32_t frames) { *static_cast<std::int64_t*>(user) += frames; };
    c.user = &seen;
    StreamCore core(c, 1, 4096);
    // Longer than the 441 frames processed below, so a lead-in applied to capture would hold back
    // the whole block.
    core.setLeadIn(1056);
    core.setRunning(true);
    std::vector<float> in(441, 0.5f);
    core.process(nullptr, in.data(), 441);
    EXPECT_EQ(seen, 441);
}

} // namespace
