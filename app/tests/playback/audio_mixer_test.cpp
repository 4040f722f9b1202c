// The mixer run without a device: every test calls mix() itself, so what the voices do is
// checked sample by sample.

#include "platform/playback/audio_mixer.h"

#include "pcm_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One step of a 16-bit sample as a float, so 16,384 becomes 0.5.
constexpr float kQ = 1.0f / 32768.0f;

class MixerTest : public ::testing::Test
{
protected:
    // Mixes `frames` frames in blocks of `block` and answers them.
    std::vector<float> mix(std::size_t frames, std::size_t block = AudioMixer::kBlockFrames)
    {
        // Two floats per frame, left then right. The last block may be short: 2,000 frames in
        // blocks of 256 end with one of 208.
        std::vector<float> out(2 * frames);
        for (std::size_t done = 0; done < frames; done += block)
            mixer.mix(out.data() + 2 * done, std::min(block, frames - done));
        return out;
    }

    SourceId load(const std::vector<std::uint8_t>& bytes) { return mixer.loadWav("test.wav", bytes); }

    AudioMixer mixer;
};

TEST_F(MixerTest, GroupVoicesStartOnTheSameFrame)
{
    // One voice hard left, one hard right: the first non-zero frame of each side is its start.
    const SourceId a = load(pcm::constant(8'000, 10'000));
    const SourceId b = load(pcm::constant(9'000, 10'000));
    // After the source come volume, pan, whether the voice starts paused and, where given, whether
    // it loops.
    const VoiceHandle left = mixer.play(a, 1.0f, -1.0f, true);
    const VoiceHandle right = mixer.play(b, 1.0f, 1.0f, true);
    // Paused voices must not move in these 300 frames; the final positions are 777, not 1,077.
    mix(300, 100);
    const GroupId group = mixer.createGroup();
    mixer.addToGroup(group, left);
    mixer.addToGroup(group, right);
    // An odd block size puts the unpause at the start of a block that is not a multiple of 1,024.
    mixer.unpauseGroup(group);
    // Destroying the group straight after the unpause must not take the unpause back or stop its
    // voices.
    mixer.destroyGroup(group);
    const std::vector<float> out = mix(777, 777);
    EXPECT_EQ(pcm::firstSound(out, 0), 0u);
    EXPECT_EQ(pcm::firstSound(out, 1), 0u);
    EXPECT_EQ(mixer.position(left), 777);
    EXPECT_EQ(mixer.position(right), 777);
}

TEST_F(MixerTest, ASeekBeforeUnpauseStartsThereAndPositionsFollowTheFrames)
{
    const VoiceHandle voice = mixer.play(load(pcm::rampStereo(20'000)), 1.0f, 0.0f, true);
    mixer.seek(voice, 1'000);
    mixer.setPaused(voice, false);
    const std::vector<float> out = mix(500);
    // The ramp's sample value is its frame number, and a stereo source at centre keeps its level,
    // so the output names the frame that was played. Frame 499 of the output is source frame
    // 1,499, and the position points to the next one, 1,500.
    EXPECT_FLOAT_EQ(pcm::left(out, 0), 1'000 * kQ);
    EXPECT_FLOAT_EQ(pcm::right(out, 499), 1'499 * kQ);
    EXPECT_EQ(mixer.position(voice), 1'500);
    mix(1'234, 100);
    EXPECT_EQ(mixer.position(voice), 2'734);
    mixer.setPaused(voice, true);
    mix(1'000);
    EXPECT_EQ(mixer.position(voice), 2'734) << "a paused voice stands still";
}

TEST_F(MixerTest, ALoopingVoiceReportsItsPositionWithinTheLoop)
{
    const VoiceHandle voice = mixer.play(load(pcm::constant(100, 1'234)), 1.0f, 0.0f, false, true);
    mix(3'000);
    EXPECT_EQ(mixer.position(voice), 3'000 % 1'234);
    // 3 × 1,234 + 5 lies past the end and wraps to frame 5; ten more frames give 15.
    mixer.seek(voice, 1'234 * 3 + 5);
    mix(10);
    EXPECT_EQ(mixer.position(voice), 15);
}

TEST_F(MixerTest, AFinishedHandleIsInvalidAndARecycledSlotRefusesIt)
{
    const SourceId shortSound = load(pcm::constant(1'000, 10));
    const VoiceHandle old = mixer.play(shortSound);
    EXPECT_TRUE(mixer.isValid(old));
    mix(20);
    EXPECT_FALSE(mixer.isValid(old));
    EXPECT_EQ(mixer.position(old), std::nullopt);

    // Paused voices fill the slots until one lands in the old voice's slot again.
    const SourceId longSound = load(pcm::constant(1'000, 50'000));
    VoiceHandle reuse = 0;
    // The low 32 bits of a handle name its slot, and the rest must differ from one use of the slot
    // to the next. Paused voices never run out, so each round takes another slot.
    for (int i = 0; i < AudioMixer::kVoiceSlots && !reuse; ++i) {
        const VoiceHandle h = mixer.play(longSound, 1.0f, -1.0f, true);
        if ((h & 0xFFFF'FFFFu) == (old & 0xFFFF'FFFFu))
            reuse = h;
    }
    ASSERT_NE(reuse, 0u) << "no voice came back to the finished voice's slot";
    EXPECT_NE(reuse, old);
    EXPECT_FALSE(mixer.isValid(old));
    mixer.stop(old);
    mixer.setVolume(old, 0.0f);
    mixer.setPaused(reuse, false);
    const std::vector<float> out = mix(100);
    EXPECT_TRUE(mixer.isValid(reuse)) << "the stale handle stopped the new voice";
    EXPECT_FLOAT_EQ(pcm::left(out, 99), 1'000 * kQ) << "the stale handle changed the new voice";
    // The search stopped as soon as the old slot was taken, so no slot being free now means the
    // freed one was handed out last.
    EXPECT_THROW(mixer.play(longSound), PlaybackError) << "every slot is taken by now";
}

TEST_F(MixerTest, AFadeRampsOneIncrementPerFrameToExactlyTheTarget)
{
    const VoiceHandle voice = mixer.play(load(pcm::constant(16'384, 1'000, 2)), 1.0f, 0.0f, false, true);
    mix(100);
    mixer.fadeVolume(voice, 0.0f, 0.025);
    const std::vector<float> out = mix(2'000, 256);
    const int ramp = 1'103; // 25 ms of 44,100 Hz, rounded
    const float increment = 0.5f / ramp;
    float previous = 0.5f;
    for (int f = 0; f < 2'000; ++f) {
        const float v = pcm::left(out, static_cast<std::size_t>(f));
        ASSERT_LE(std::fabs(v - previous), increment * 1.001f) << "a step of more than one increment at " << f;
        ASSERT_LE(v, previous) << "the fade went up at " << f;
        previous = v;
    }
    // The first frame of the fade is already one increment down, so frame 1,102, the 1,103rd, is
    // the one at the target; the exact comparison rules out a rounding remainder.
    EXPECT_GT(pcm::left(out, ramp - 2), 0.0f);
    EXPECT_EQ(pcm::left(out, ramp - 1), 0.0f) << "the last frame of the fade is the target";
    // firstSound gives the number of frames when it finds no sound; here 2,000 - 1,103 = 897 means
    // silence to the end.
    EXPECT_EQ(pcm::firstSound(std::vector<float>(out.begin() + 2 * ramp, out.end()), 0), 2'000u - ramp);
    EXPECT_TRUE(mixer.isValid(voice)) << "a fade to 0 does not end the voice";
}

TEST_F(MixerTest, AScheduledStopEndsTheVoiceOnItsFrame)
{
    struct Case {
        double seconds;
        std::size_t block;
        std::size_t lastFrame; // the voice sounds on frames before it
    };
    // The frame is the time at 44,100 Hz: 0.01 s is 441. In blocks of 100 that falls 41 frames
    // into the fifth block, so the voice has to end inside a block; 0 seconds ends it before its
    // first frame.
    const Case cases[] = {
        {0.01, 100, 441},
        {0.01, 441, 441},  // the stop falls on a block's end
        {0.5, 1'024, 22'050},
        {0.0, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const VoiceHandle voice = mixer.play(load(pcm::constant(1'000, 300)), 1.0f, 0.0f, false, true);
        mixer.scheduleStop(voice, c.seconds);
        const std::vector<float> out = mix(30'000, c.block);
        EXPECT_EQ(pcm::firstSound(std::vector<float>(out.begin() + 2 * c.lastFrame, out.end()), 0), 30'000 - c.lastFrame);
        // With lastFrame 0 there is no frame before the stop, and the unsigned subtraction would
        // wrap around.
        if (c.lastFrame > 0) {
            EXPECT_NE(pcm::left(out, c.lastFrame - 1), 0.0f);
        }
        EXPECT_FALSE(mixer.isValid(voice));
    }
}

TEST_F(MixerTest, AReleaseFadeThenAStopEndsSilentlyOnTime)
{
    // A note let go: 70 ms to silence, the voice gone at 85 ms.
    const VoiceHandle voice = mixer.play(load(pcm::constant(8'000, 500)), 1.0f, 0.0f, false, true);
    // 70 ms are 3,087 frames, so 3,085 is the last one above zero. 85 ms are 3,748.5, rounded to
    // 3,749: after 3,748 mixed frames the voice is still there, and one more ends it.
    mixer.fadeVolume(voice, 0.0f, 0.070);
    mixer.scheduleStop(voice, 0.085);
    const std::vector<float> out = mix(3'748, 333);
    EXPECT_GT(pcm::left(out, 3'085), 0.0f);
    EXPECT_EQ(pcm::firstSound(std::vector<float>(out.begin() + 2 * 3'086, out.end()), 0), 3'748u - 3'086);
    EXPECT_TRUE(mixer.isValid(voice));
    mix(1);
    EXPECT_FALSE(mixer.isValid(voice));
}

TEST_F(MixerTest, ALoopedBarRepeatsSampleExactly)
{
    const std::size_t bar = 1'237; // not a divisor of the block size
    const std::vector<std::int16_t> samples = pcm::noise(2 * bar, 7);
    mixer.play(load(pcm::wav(samples, 2)), 1.0f, 0.0f, false, true);
    const std::vector<float> out = mix(100 * bar);
    // The first pass is compared with the source within float tolerance, the other 99 with the
    // first pass exactly, so a position error that builds up from loop to loop shows.
    for (std::size_t i = 0; i < 2 * bar; ++i)
        ASSERT_FLOAT_EQ(out[i], samples[i] * kQ) << "sample " << i;
    for (std::size_t rep = 1; rep < 100; ++rep)
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + 2 * bar, out.begin() + 2 * rep * bar))
            << "repetition " << rep << " differs from the first";
}

TEST_F(MixerTest, PanFollowsTheConstantPowerLawForMonoAndBalanceForStereo)
{
    struct Case {
        float pan;
        double monoLeft, monoRight, stereoLeft, stereoRight;
    };
    // Pan -1 to 1 becomes an angle from 0 to a quarter turn. Cosine and sine keep the sum of the
    // squared gains at 1, with about 0.707 on both sides at centre.
    const auto law = [](float pan, bool right) {
        const double theta = (pan + 1.0) * std::numbers::pi / 4.0;
        return right ? std::sin(theta) : std::cos(theta);
    };
    // Stereo pan only turns down the far side: at 0.3 the left drops to 1 - 0.3 = 0.7 and the
    // right stays at 1.
    const Case cases[] = {
        {-1.0f, 1.0, 0.0, 1.0, 0.0},
        {0.0f, std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2, 1.0, 1.0},
        {0.3f, law(0.3f, false), law(0.3f, true), 0.7, 1.0},
        {1.0f, 0.0, 1.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        const VoiceHandle mono = mixer.play(load(pcm::constant(16'384, 100, 1)), 1.0f, c.pan);
        std::vector<float> out = mix(10);
        EXPECT_NEAR(pcm::left(out, 5), 0.5 * c.monoLeft, 1e-6);
        EXPECT_NEAR(pcm::right(out, 5), 0.5 * c.monoRight, 1e-6);
        mixer.stop(mono);
        const VoiceHandle stereo = mixer.play(load(pcm::constant(16'384, 100, 2)), 1.0f, c.pan);
        out = mix(10);
        EXPECT_NEAR(pcm::left(out, 5), 0.5 * c.stereoLeft, 1e-6);
        EXPECT_NEAR(pcm::right(out, 5), 0.5 * c.stereoRight, 1e-6);
        mixer.stop(stereo);
        mix(1);
    }
}

TEST_F(MixerTest, OverTheLimitTheLoudestVoicesAreHeardAndTheRestKeepTime)
{
    mixer.setMaxActiveVoices(32);
    // 512 is 1/64 of full scale, so even 32 voices at full volume add up to just 0.5.
    const SourceId sound = load(pcm::constant(512, 100'000, 1));
    std::vector<VoiceHandle> voices;
    // The muted ones take the first slots, where a first-come rule would pick them.
    for (int i = 0; i < 8; ++i)
        voices.push_back(mixer.play(sound, 0.0f, -1.0f));
    for (int i = 0; i < 32; ++i)
        voices.push_back(mixer.play(sound, 1.0f, -1.0f));
    std::vector<float> out = mix(3'000);
    EXPECT_NEAR(pcm::left(out, 2'999), 32 * 512 * kQ, 1e-5) << "not every audible voice was heard";
    for (VoiceHandle v : voices)
        EXPECT_EQ(mixer.position(v), 3'000);

    // Ten more audible voices: 32 of the 42 are heard, the others still advance.
    for (int i = 0; i < 10; ++i)
        voices.push_back(mixer.play(sound, 0.5f, -1.0f));
    out = mix(1'000);
    EXPECT_NEAR(pcm::left(out, 999), 32 * 512 * kQ, 1e-5);
    // Voices from index 40 on are the ten late ones, so they have 1,000 frames behind them and not
    // 4,000.
    for (std::size_t i = 40; i < voices.size(); ++i)
        EXPECT_EQ(mixer.position(voices[i]), 1'000) << "a voice over the limit lost its place";

    // Now all 50 voices fit. The ten at half volume add the worth of five: 37 × 512 / 32,768 is
    // about 0.578.
    mixer.setMaxActiveVoices(64);
    out = mix(10);
    EXPECT_NEAR(pcm::left(out, 9), (32 + 5) * 512 * kQ, 1e-5);
}

TEST_F(MixerTest, SpeedAndSourceRateScaleTheLengthInFrames)
{
    struct Case {
        int sourceRate;
        double speed;
        std::size_t frames; // the voice is over after this many output frames
    };
    // 1,000 source frames last 1,000 × 44,100 / (rate × speed) output frames: 2,000 at 22,050 Hz,
    // 500 at 88,200 Hz.
    const Case cases[] = {
        {44'100, 2.0, 500},
        {44'100, 0.5, 2'000},
        {22'050, 1.0, 2'000},
        {88'200, 1.0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " Hz at " << c.speed);
        const VoiceHandle voice = mixer.play(load(pcm::constant(1'000, 1'000, 1, c.sourceRate)));
        if (c.speed != 1.0)
            mixer.setRelativeSpeed(voice, c.speed);
        const std::vector<float> out = mix(c.frames - 1);
        EXPECT_TRUE(mixer.isValid(voice));
        EXPECT_NE(pcm::left(out, c.frames - 2), 0.0f);
        mix(1);
        EXPECT_FALSE(mixer.isValid(voice));
    }
}

TEST_F(MixerTest, HalfSpeedInterpolatesBetweenFrames)
{
    const VoiceHandle voice = mixer.play(load(pcm::rampStereo(100)));
    mixer.setRelativeSpeed(voice, 0.5);
    // Output frame 3 reads source position 1.5, halfway between the samples 1 and 2, and gives 1.5
    // steps.
    const std::vector<float> out = mix(8);
    for (std::size_t f = 0; f < 8; ++f)
        EXPECT_FLOAT_EQ(pcm::left(out, f), static_cast<float>(f) / 2.0f * kQ) << f;
}

TEST_F(MixerTest, ReleasingASourceStopsItsVoicesAndForgetsIt)
{
    const SourceId sound = load(pcm::constant(1'000, 10'000));
    const VoiceHandle a = mixer.play(sound);
    // A paused voice has to end with its source too, not only the one being heard.
    const VoiceHandle b = mixer.play(sound, 1.0f, 0.0f, true);
    mix(10);
    mixer.release(sound);
    const std::vector<float> out = mix(10);
    EXPECT_EQ(pcm::firstSound(out, 0), 10u);
    EXPECT_FALSE(mixer.isValid(a));
    EXPECT_FALSE(mixer.isValid(b));
    EXPECT_THROW(mixer.play(sound), PlaybackError);
    mixer.release(sound); // a second release is ignored
}

TEST_F(MixerTest, OnlySixteenBitMonoOrStereoWavLoads)
{
    std::vector<std::uint8_t> threeChannels = pcm::constant(1, 10, 3);
    std::vector<std::uint8_t> eightBit = pcm::constant(1, 10, 1);
    // In the plain WAV header, byte 34 starts the bits per sample and bytes 24 to 27 hold the
    // sample rate, so these edits turn a good file into an 8-bit one and one with rate 0.
    eightBit[34] = 8;
    std::vector<std::uint8_t> noRate = pcm::constant(1, 10, 1);
    noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
    for (const auto* bytes : {&threeChannels, &eightBit, &noRate})
        EXPECT_THROW(load(*bytes), PlaybackError);
    EXPECT_THROW(mixer.loadWavFile("/nonexistent/take.wav"), PlaybackError);
}

// A feed that hands out a fixed number of frames of one value, then starves.
class CountedFeed final : public StreamFeed
{
public:
    CountedFeed(int channels, std::size_t frames) : m_channels(channels), m_left(frames) {}
    int channels() const noexcept override { return m_channels; }
    // Answers how many frames it wrote; fewer than asked means starved. The rest of the buffer is
    // left as it was, so the caller cannot take it for sound.
    std::size_t pull(float* out, std::size_t frames) noexcept override
    {
        const std::size_t n = std::min(frames, m_left);
        std::fill(out, out + n * static_cast<std::size_t>(m_channels), 0.5f);
        m_left -= n;
        return n;
    }

private:
    int m_channels;
    std::size_t m_left;
};

TEST_F(MixerTest, AStarvedStreamPlaysSilenceWithoutAdvancing)
{
    const VoiceHandle voice = mixer.playStream(std::make_shared<CountedFeed>(1, 1'500));
    // The feed runs dry at frame 1,500, which leaves 2,048 - 1,500 = 548 silent frames. The
    // position counts delivered frames only, so it stays at 1,500.
    const std::vector<float> out = mix(2'048);
    EXPECT_EQ(mixer.position(voice), 1'500);
    EXPECT_NEAR(pcm::left(out, 0), 0.5 * std::numbers::sqrt2 / 2, 1e-6) << "mono streams take the centre law";
    EXPECT_NEAR(pcm::right(out, 1'499), 0.5 * std::numbers::sqrt2 / 2, 1e-6);
    EXPECT_EQ(pcm::firstSound(std::vector<float>(out.begin() + 2 * 1'500, out.end()), 0), 548u);
    EXPECT_TRUE(mixer.isValid(voice)) << "a stream voice lasts until it is stopped";
    mixer.stop(voice);
    mix(1);
    EXPECT_FALSE(mixer.isValid(voice));
}

} // namespace
