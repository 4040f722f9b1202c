// The take device's exports on the scripted test backend: engine existence, input lookup by name,
// backing playback and its offset, the take file and its header, the writer's rounds (run by hand),
// overruns, refusals and failed opens.

#include "support/take_device_test_support.h"

#include "audio_io/device_id.h"
#include "take_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace take_device_test;
using audio_io::Direction;
using audio_io::Result;

namespace {

// Runs the exports against a scripted backend on which audio moves only when a test calls play(),
// so timing never decides a result. A typical test makes the engine with sd_create, opens a pass
// with sd_start, pushes periods through the newest stream, and reads the outcome from state(), the
// output samples or the bytes of the take file. Captured samples wait in the ring until
// writerRound() or sd_stop() moves them to the file, so a test chooses how far the writer lags.
// One engine exists at a time, and sd_start needs it to exist first.
class TakeDeviceTest : public TakeDeviceOnTestBackend {
protected:
    // Looked up again on each call, because a second sd_start opens a new stream. An earlier one
    // has to be reached through streams() instead.
    audio_io::testing::TestStream stream() { return testBackend().lastStream(); }

    // Plays `frames` through the device with `input` as the capture, returning the output.
    std::vector<float> play(std::size_t frames, const std::vector<float>& input = {})
    {
        // The output is interleaved stereo, so 441 frames come back as 882 floats. With no input
        // given the capture side still runs: recorded frames keep counting and the input peak
        // decays as it would for silence.
        std::vector<float> out;
        EXPECT_EQ(stream().run(frames, input, &out), frames);
        return out;
    }

    // A mono 16-bit backing whose sample i is `value(i)`.
    std::string backing(const std::string& name, std::size_t frames, std::uint32_t rate,
                        const std::function<std::int16_t(std::size_t)>& value)
    {
        // One channel means one sample per frame, so the vector's length is also the backing's
        // length in frames.
        std::vector<std::int16_t> samples(frames);
        for (std::size_t i = 0; i < frames; ++i)
            samples[i] = value(i);
        writeBytes(path(name), wavBytes(samples, 1, rate));
        return path(name);
    }
};

// Null arguments answer −2 here and −3 once an engine exists, so the engine check comes before the
// argument checks. A caller can therefore tell "no engine" from "bad argument".
TEST_F(TakeDeviceTest, ExportsWithoutAnEngineGiveTheirNoEngineAnswers)
{
    SdState s{};
    char buffer[300];
    EXPECT_EQ(sd_destroy(), -2);
    EXPECT_EQ(sd_backend(), -1);
    EXPECT_EQ(sd_output_latency_ms(), -1.0);
    EXPECT_EQ(sd_stop(), -2);
    EXPECT_EQ(sd_get_state(&s), -2);
    EXPECT_EQ(sd_get_state(nullptr), -2);
    EXPECT_EQ(sd_find_input_by_name(nullptr, nullptr, 0), -2);
    EXPECT_EQ(sd_find_input_by_name("Built-in Mic", buffer, sizeof buffer), -2);
    EXPECT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), -2);
    // The refusal has to come before the take file is created, otherwise a start without an engine
    // would leave a stray file behind.
    EXPECT_FALSE(std::filesystem::exists(path("t.wav")));

    ASSERT_EQ(sd_create(), 0);
    // The second create is refused and the first engine stays usable: the single destroy further
    // down answers 0 and the next one −2.
    EXPECT_EQ(sd_create(), -1);
    // Having an engine is not enough for a latency figure; before a pass has been started the
    // answer is still −1.
    EXPECT_EQ(sd_output_latency_ms(), -1.0);
    EXPECT_EQ(sd_stop(), -2) << "no pass";
    EXPECT_EQ(sd_get_state(nullptr), -3);
    EXPECT_EQ(sd_destroy(), 0);
    EXPECT_EQ(sd_destroy(), -2);
}

TEST_F(TakeDeviceTest, BackendIsReportedInTheLibraryNumbering)
{
    const std::pair<audio_io::Backend, int> cases[] = {{audio_io::Backend::Custom, 13}, {audio_io::Backend::Null, 14}};
    for (const auto& [backend, number] : cases) {
        // The override must be in place before sd_create, which picks the backend. Each round also
        // destroys its engine, since a create while one exists answers −1 and would keep the
        // previous backend.
        audio_io::setDefaultBackendOrderOverride({backend});
        ASSERT_EQ(sd_create(), 0);
        EXPECT_EQ(sd_backend(), number);
        EXPECT_EQ(sd_destroy(), 0);
    }
}

TEST_F(TakeDeviceTest, ContextFailureRefusesCreate)
{
    // A failed create must leave no half-made engine, which the −1 from sd_backend confirms.
    testBackend().setCreateResult(Result::Unavailable);
    EXPECT_EQ(sd_create(), -10);
    EXPECT_EQ(sd_backend(), -1);
}

TEST_F(TakeDeviceTest, FindInputByNameWritesTheIdTextOnlyWhenItFits)
{
    const std::string longName(110, 'x'); // its id is its 110 bytes: 220 digits
    testBackend().setDevices(Direction::Capture, {{"Built-in Mic", 1, 44100, true}, {longName, 1, 44100, false}});
    ASSERT_EQ(sd_create(), 0);

    char buffer[300];
    EXPECT_EQ(sd_find_input_by_name(nullptr, buffer, 300), -3);
    EXPECT_EQ(sd_find_input_by_name("Built-in Mic", nullptr, 300), -3);
    // A size of 7 is refused as a bad argument (−3), while 220 below is an acceptable size that is
    // merely too small for that device's text (0).
    EXPECT_EQ(sd_find_input_by_name("Built-in Mic", buffer, 7), -3);
    EXPECT_EQ(sd_find_input_by_name("built-in mic", buffer, 300), 0) << "names compare byte for byte";

    ASSERT_EQ(sd_find_input_by_name("Built-in Mic", buffer, 300), 1);
    EXPECT_EQ(std::string(buffer), audio_io::idToText(audio_io::deviceIdForName("Built-in Mic")));

    // The fill makes a partial write visible: if the lookup copied what it could before noticing
    // the lack of room, the first byte would no longer be '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(sd_find_input_by_name(longName.c_str(), buffer, 220), 0);
    EXPECT_EQ(buffer[0], '#') << "a text that does not fit leaves the buffer alone";
    // 220 digits and the terminating zero need 221 bytes, so this is the smallest size that
    // succeeds. One byte less gives 0, the same answer as for an unknown name.
    ASSERT_EQ(sd_find_input_by_name(longName.c_str(), buffer, 221), 1);
    EXPECT_EQ(std::strlen(buffer), 220u);

    // Listed fresh on every call.
    testBackend().setDevices(Direction::Capture, {{"Late Mic", 1, 44100, true}});
    EXPECT_EQ(sd_find_input_by_name("Late Mic", buffer, 300), 1);
    testBackend().setEnumerationResult(Result::Error);
    // A failed listing answers −10 rather than 0, so callers can tell it from a device that is not
    // there.
    EXPECT_EQ(sd_find_input_by_name("Late Mic", buffer, 300), -10);
}

TEST_F(TakeDeviceTest, BackingIsConvertedAndPlayedFromTheOffset)
{
    // 1 s of mono 22050 Hz becomes 44100 stereo frames; 500 ms in is source frame 11025.
    const std::string file = backing("b.wav", 22050, 22050, [](std::size_t i) { return std::int16_t(i % 20000); });
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(file.c_str(), path("t.wav").c_str(), nullptr, 500), 0);
    // The position starts at the offset, not at zero: 500 ms at 44100 Hz is 22050 frames before
    // anything has been played.
    EXPECT_EQ(state().playedFrames, 22050);
    EXPECT_EQ(state().backingFinished, 0);
    EXPECT_EQ(state().recording, 1);
    EXPECT_EQ(state().sampleRate, 44100);

    // Stops one period short of the backing's end, so that the finished flag can be seen off first
    // and on after the last 441 frames.
    const std::vector<float> out = play(22050 - 441);
    ASSERT_EQ(out.size(), 2u * (22050 - 441));
    // Even k falls on a source sample and odd k halfway between two: k = 1 gives position 11025.5
    // and the value 11025.5 / 32768. The largest k reaches 11525.5, well below 20000, where the
    // ramp wraps to 0 and this formula would no longer hold.
    for (std::size_t k : {0u, 1u, 2u, 3u, 1001u}) {
        const double p = static_cast<double>(22050 + k) / 2.0; // output frame → source position
        const double w = std::floor(p);
        const double expected = (w + (p - w)) / 32768.0;   // a ramp interpolates to its position
        EXPECT_NEAR(out[2 * k], expected, 1e-6) << k;
        EXPECT_EQ(out[2 * k], out[2 * k + 1]) << "mono feeds both channels";
    }
    EXPECT_EQ(state().backingFinished, 0);
    const std::vector<float> tail = play(441);
    EXPECT_EQ(state().playedFrames, 44100);
    EXPECT_EQ(state().backingFinished, 1);
    // The last frame interpolates towards the last source sample only.
    EXPECT_NEAR(tail[2 * 440], (22049 % 20000) / 32768.0, 1e-6);
    EXPECT_EQ(play(441), std::vector<float>(882, 0.0f)) << "silence past the end";
    // The position keeps counting through the silence, so it measures time in the pass and is not
    // capped at the backing's length.
    EXPECT_EQ(state().playedFrames, 44100 + 441);
}

TEST_F(TakeDeviceTest, OffsetBeyondTheBackingOrNoBackingPlaysSilence)
{
    const std::string file = backing("b.wav", 4410, 44100, [](std::size_t) { return std::int16_t(9000); });
    struct Case {
        const char* name;
        const char* backingPath;
        int offsetMs;
        int finished;
    };
    // The backing lasts 100 ms, so an offset of 200 ms starts past its end and reports finished at
    // once. Without a backing there is nothing to finish and the flag stays 0, though the output
    // is equally silent.
    const Case cases[] = {
        {"offset beyond the backing", file.c_str(), 200, 1},
        {"null backing", nullptr, 0, 0},
        {"empty backing path", "", 0, 0},
    };
    ASSERT_EQ(sd_create(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No sd_stop between the cases: a start while a pass runs ends that pass and replaces it.
        ASSERT_EQ(sd_start(c.backingPath, path("t.wav").c_str(), nullptr, c.offsetMs), 0);
        EXPECT_EQ(play(441), std::vector<float>(882, 0.0f));
        EXPECT_EQ(state().backingFinished, c.finished);
        // 441 / 10 is the number of frames per millisecond at 44100 Hz. Multiplying first keeps
        // the integer arithmetic exact: 200 ms gives 8820 frames, and the played period brings it
        // to 9261.
        EXPECT_EQ(state().playedFrames, std::int64_t{c.offsetMs} * 441 / 10 + 441);
    }
}

TEST_F(TakeDeviceTest, StopAnswersWholeMillisecondsAndFinishesTheHeader)
{
    // 110250 frames are exactly 2500 ms. 1000 frames are 22.67 ms and answer 22, so the remainder
    // is cut off, not rounded. Zero frames must still leave a complete 44-byte file.
    const std::pair<std::size_t, std::int64_t> cases[] = {{110250, 2500}, {1000, 22}, {0, 0}};
    ASSERT_EQ(sd_create(), 0);
    for (const auto& [frames, ms] : cases) {
        SCOPED_TRACE(frames);
        std::vector<float> input(frames);
        for (std::size_t i = 0; i < frames; ++i)
            input[i] = exactInput(static_cast<int>(i % 30000)) * (i % 2 ? -1.0f : 1.0f);
        ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
        play(frames, input);
        // A round with nothing waiting, as in the zero-frame case, also answers true; false is
        // kept for a writer that has stopped on a failure.
        ASSERT_TRUE(engine().writerRound());
        EXPECT_EQ(sd_stop(), ms);

        const Bytes file = readBytes(path("t.wav"));
        ASSERT_EQ(file.size(), 44 + 2 * frames);
        EXPECT_EQ(u32At(file, 40), 2 * frames);
        // The size at byte 4 counts the file without its first 8 bytes: the 36 header bytes that
        // remain plus two bytes per frame.
        EXPECT_EQ(u32At(file, 4), 2 * frames + 36);
        // Builds the header in one go from the final frame count. The one in the file was written
        // at the start and patched later, and the two must match byte for byte.
        const Bytes canonical = [&] {
            unsigned char header[44];
            pitchwell::writeMonoHeader(header, static_cast<std::uint32_t>(frames), 44100);
            return Bytes(header, header + 44);
        }();
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), canonical);
        const std::vector<std::int16_t> samples = takeSamples(file);
        // The step is odd, so the frames checked alternate between even and odd and thus between
        // positive and negative inputs. An even step would test the positive ones only.
        for (std::size_t i = 0; i < frames; i += 997) {
            const int v = static_cast<int>(i % 30000);
            // trunc(): negative inputs truncate toward zero as well.
            EXPECT_EQ(samples[i], i % 2 ? -v : v) << i;
        }
    }
    // The last pass was already stopped inside the loop, so a further stop finds none and answers
    // −2.
    EXPECT_EQ(sd_stop(), -2);
}

TEST(TakeSample, TruncatesAndLimitsToSixteenBits)
{
    // The scale is 32767 in both directions: 0.5 gives 16383.5 and truncates to 16383, and −1.0
    // gives −32767. The value −32768 is reached only through limiting, as with −1.5. NaN has to
    // become 0, because converting it straight to an integer is undefined in C++.
    const std::pair<float, int> cases[] = {
        {0.5f, 16383}, {-0.5f, -16383}, {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768},
        {0.0f, 0},     {NAN, 0},        {INFINITY, 32767}, {-INFINITY, -32768},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(pitchwell::takeSample(in), out) << in;
}

TEST_F(TakeDeviceTest, WriterPatchesTheHeaderEveryHalfSecondOfAudio)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    std::size_t recorded = 0;
    // Zero matches the frame count a fresh header declares, so a round without a patch is not
    // counted as one.
    std::uint32_t lastDeclared = 0;
    int patches = 0;
    // 3 s in rounds of 0.3 s: the header follows at most half a second behind, patched every second round.
    for (int round = 0; round < 10; ++round) {
        play(13230);
        recorded += 13230;
        ASSERT_TRUE(engine().writerRound());
        // Read while the pass still runs: this is what a kill at this moment leaves behind.
        const Bytes file = readBytes(path("t.wav"));
        const std::uint32_t declared = u32At(file, 40) / 2;
        // After round 1 the header is 13230 frames behind, under the 22050 that make half a
        // second. Round 2 brings the distance to 26460, and the patch closes it.
        EXPECT_LE(recorded - declared, 22050u);
        EXPECT_EQ(u32At(file, 4), 2 * declared + 36);
        if (declared != lastDeclared) {
            ++patches;
            EXPECT_EQ(declared, recorded) << "a patch declares all frames written";
            EXPECT_EQ(file.size(), 44 + 2 * recorded) << "and leaves the write position at the end";
        }
        lastDeclared = declared;
    }
    // Ten rounds with a patch in each second one give five. More would mean the header is
    // rewritten too often, fewer that it lags beyond the limit.
    EXPECT_EQ(patches, 5);
    EXPECT_EQ(sd_stop(), static_cast<std::int64_t>(recorded * 1000 / 44100));
    EXPECT_EQ(u32At(readBytes(path("t.wav")), 40), 2 * recorded);
}

TEST_F(TakeDeviceTest, OverrunKeepsEverySampleAtItsTime)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    // Values run from 1 to 30000 and never hit 0, so a zero in the take can only be a dropped
    // frame. The start index lets separate calls continue one ramp.
    auto ramp = [](std::size_t from, std::size_t count) {
        std::vector<float> v(count);
        for (std::size_t i = 0; i < count; ++i)
            v[i] = exactInput(static_cast<int>(1 + (from + i) % 30000));
        return v;
    };
    // The writer is held while 600 periods arrive: the ring holds 594 of them (261954 frames),
    // the other 6 are dropped at that point.
    const std::size_t period = 441;
    const std::size_t stored = 594 * period;
    const std::size_t dropped = 6 * period;
    // No writer round happens during this call, so the ring fills up and the last 2646 frames find
    // no room.
    play(stored + dropped, ramp(0, stored + dropped));
    // Dropped frames count as recorded too, which keeps the reported position in step with the
    // time that has passed.
    EXPECT_EQ(state().recordedFrames, static_cast<std::int64_t>(stored + dropped));
    ASSERT_TRUE(engine().writerRound());
    // Then the writer catches up, and later samples arrive.
    const std::size_t later = 10 * period;
    // These blocks are needed to bring out the gap: the ring holds back a drop at its end until a
    // later block is stored behind it or the trailing drop is asked for.
    play(later, ramp(stored + dropped, later));
    ASSERT_TRUE(engine().writerRound());
    ASSERT_GE(sd_stop(), 0);

    const std::vector<std::int16_t> take = takeSamples(readBytes(path("t.wav")));
    ASSERT_EQ(take.size(), stored + dropped + later) << "the take keeps its length";
    for (std::size_t i = 0; i < take.size(); ++i) {
        // Frames 261954 to 264599 are zeros, and frame 264600 is 24601 again, the value for its
        // own time. Without the zeros later audio would move 2646 frames, or 60 ms, too early.
        const int expected = i >= stored && i < stored + dropped ? 0 : static_cast<int>(1 + i % 30000);
        ASSERT_EQ(take[i], expected) << "frame " << i;
    }
}

TEST_F(TakeDeviceTest, DropAtTheEndOfThePassStillCountsInTheTake)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    const std::size_t frames = 600 * 441;
    // No writer round runs before the stop, so sd_stop alone has to empty the ring and then add
    // the six dropped periods, which no later block announces.
    play(frames, std::vector<float>(frames, exactInput(7)));
    const std::int64_t ms = sd_stop();
    const std::vector<std::int16_t> take = takeSamples(readBytes(path("t.wav")));
    ASSERT_EQ(take.size(), frames);
    EXPECT_EQ(ms, static_cast<std::int64_t>(frames * 1000 / 44100));
    // Frame 261953 is the last one stored and the next is the first dropped. The constant input of
    // 7 makes the border between them visible.
    EXPECT_EQ(take[594 * 441 - 1], 7);
    EXPECT_EQ(take[594 * 441], 0);
    EXPECT_EQ(take.back(), 0);
}

TEST_F(TakeDeviceTest, SecondStartFinishesTheFirstTakeFile)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("one.wav").c_str(), nullptr, 0), 0);
    play(4410, std::vector<float>(4410, 0.25f));
    ASSERT_TRUE(engine().writerRound());
    // A second start closes the running take with what has been written and abandons samples still
    // in the ring, whereas sd_stop writes them first. Hence one.wav ends at 4410 frames, not 4851.
    play(441, std::vector<float>(441, 0.25f)); // waits in the ring: not written
    ASSERT_EQ(sd_start(nullptr, path("two.wav").c_str(), nullptr, 0), 0);
    EXPECT_EQ(testBackend().streams().front().isClosed(), true);

    const Bytes one = readBytes(path("one.wav"));
    ASSERT_EQ(one.size(), 44u + 2 * 4410);
    EXPECT_EQ(u32At(one, 40), 2u * 4410);
    EXPECT_EQ(u32At(one, 4), 2u * 4410 + 36);

    EXPECT_EQ(state().recordedFrames, 0);
    play(882, std::vector<float>(882, 0.25f));
    // 882 frames are 20 ms. They reach the file without a writer round, through the stop itself.
    EXPECT_EQ(sd_stop(), 20);
    EXPECT_EQ(readBytes(path("two.wav")).size(), 44u + 2 * 882);
}

TEST_F(TakeDeviceTest, StateAfterStopKeepsThePositionsWithoutTheBacking)
{
    const std::string file = backing("b.wav", 441, 44100, [](std::size_t) { return std::int16_t(1000); });
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(file.c_str(), path("t.wav").c_str(), nullptr, 0), 0);
    play(882);
    EXPECT_EQ(state().backingFinished, 1);
    ASSERT_EQ(sd_stop(), 20);
    // The positions outlive the pass so they can still be read after a stop. The finished flag
    // belongs to the backing, which is gone, so it falls back to 0 although it was 1 a moment ago.
    SdState s = state();
    EXPECT_EQ(s.playedFrames, 882);
    EXPECT_EQ(s.recordedFrames, 882);
    EXPECT_EQ(s.recording, 0);
    EXPECT_EQ(s.backingFinished, 0);

    ASSERT_EQ(sd_start(nullptr, path("t2.wav").c_str(), nullptr, 0), 0);
    s = state();
    EXPECT_EQ(s.playedFrames, 0);
    EXPECT_EQ(s.recordedFrames, 0);
    EXPECT_EQ(s.recording, 1);
}

TEST_F(TakeDeviceTest, InputPeakDecaysPerCallback)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    std::vector<float> loud(441, 0.1f);
    // The loudest sample is negative, so the peak has to be taken from absolute values.
    loud[100] = -0.8f;
    play(441, loud);
    EXPECT_DOUBLE_EQ(state().inputPeak, 0.800000011920929); // the float −0.8
    play(441);
    // One period of silence multiplies the peak by 0.9: 0.8 becomes 0.72. The next period would
    // bring it to 0.648, but its own 0.7 is larger and takes over.
    EXPECT_NEAR(state().inputPeak, 0.72, 1e-7);
    play(441, std::vector<float>(441, 0.7f));
    EXPECT_NEAR(state().inputPeak, 0.7, 1e-7) << "a louder block raises the decayed peak";
}

TEST_F(TakeDeviceTest, RefusedBackingsMakeNoTakeFile)
{
    const std::vector<std::int16_t> second(8000, 100);
    Bytes notWave = wavBytes(second, 1, 8000);
    // Bytes 8 to 11 hold the form type. Changing just these keeps the sizes and chunks intact, so
    // the type alone causes the refusal.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes noData = wavBytes({}, 1, 8000);
    // Cuts off the data chunk's 8-byte header and puts a LIST chunk in its place. The file ends up
    // 49 bytes long, so it is not refused for the same reason as the 44-byte case.
    noData.resize(36);
    noData.insert(noData.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
    Bytes tooSmall = wavBytes({}, 1, 8000);
    ASSERT_EQ(tooSmall.size(), 44u);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"44 bytes", tooSmall},
        {"not RIFF/WAVE", notWave},
        {"no data chunk", noData},
        {"8-bit", wavBytes(second, 1, 8000, 8)},
        {"three channels", wavBytes(std::vector<std::int16_t>(300, 1), 3, 8000)},
        {"7999 Hz", wavBytes(second, 1, 7999)},
    };
    ASSERT_EQ(sd_create(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("b.wav"), c.bytes);
        EXPECT_EQ(sd_start(path("b.wav").c_str(), path("t.wav").c_str(), nullptr, 0), -3);
        // The backing is checked before the take file is created, so a refusal leaves nothing on
        // disk. For the same reason no stream has been opened by the end of the test.
        EXPECT_FALSE(std::filesystem::exists(path("t.wav")));
    }
    EXPECT_EQ(sd_start(path("missing.wav").c_str(), path("t.wav").c_str(), nullptr, 0), -3);
    EXPECT_EQ(sd_start(m_dir.c_str(), path("t.wav").c_str(), nullptr, 0), -3) << "a folder";
    EXPECT_FALSE(std::filesystem::exists(path("t.wav")));
    EXPECT_TRUE(testBackend().streams().empty());
}

TEST_F(TakeDeviceTest, NullTakePathLeavesARunningPassAlone)
{
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    play(441, std::vector<float>(441, 0.5f));
    // A null take path is turned down before the running pass is touched. With a usable path the
    // same call would have ended that pass.
    EXPECT_EQ(sd_start(nullptr, nullptr, nullptr, 0), -3);
    EXPECT_TRUE(stream().isRunning());
    EXPECT_EQ(state().recording, 1);
    EXPECT_EQ(sd_stop(), 10);
}

TEST_F(TakeDeviceTest, DeviceFailuresKeepTheEmptyTake)
{
    struct Case {
        const char* name;
        // Runs between the good start and the failing one, because a failure scripted any earlier
        // would hit the good start.
        std::function<void()> script;
        const char* idText;
        int code;
    };
    const std::string usbMic = audio_io::idToText(audio_io::deviceIdForName("USB Mic"));
    const Case cases[] = {
        {"open: access denied", [] { testBackend().failNextOpen(Result::AccessDenied); }, nullptr, -13},
        {"open: busy", [] { testBackend().failNextOpen(Result::Busy); }, nullptr, -15},
        {"open: unknown input id", [] {}, "0badc0de", -15},
        {"start fails", [] { testBackend().failNextStart(Result::Error); }, nullptr, -15},
    };
    const std::string file = backing("b.wav", 441, 44100, [](std::size_t) { return std::int16_t(1000); });
    ASSERT_EQ(sd_create(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pass that played its backing to the end before the failed start.
        ASSERT_EQ(sd_start(file.c_str(), path("t.wav").c_str(), nullptr, 0), 0);
        // Plays the backing to its end so that the finished flag is 1 beforehand. Only then does
        // the 0 checked after the failed start show that the old backing was let go.
        play(441);
        c.script();
        EXPECT_EQ(sd_start(file.c_str(), path("t.wav").c_str(), c.idText, 0), c.code);
        // The take file is made before the device is opened, so a device failure leaves a valid
        // WAV with no samples: 44 bytes, a data size of 0 and 36 at byte 4.
        const Bytes file = readBytes(path("t.wav"));
        ASSERT_EQ(file.size(), 44u);
        EXPECT_EQ(u32At(file, 4), 36u);
        EXPECT_EQ(u32At(file, 40), 0u);
        EXPECT_EQ(sd_stop(), -2) << "a failed start leaves no pass";
        EXPECT_EQ(state().backingFinished, 0) << "nor its backing";
        std::filesystem::remove(path("t.wav"));
    }
    // The id goes to the device as it is; an unparsable text means the default input.
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), usbMic.c_str(), 0), 0);
    EXPECT_EQ(stream().config().captureId, audio_io::parseIdText(usbMic));
    EXPECT_EQ(stream().config().kind, audio_io::StreamKind::Duplex);
    EXPECT_EQ(stream().config().sampleRate, 44100);
    EXPECT_EQ(stream().config().captureChannels, 1);
    EXPECT_EQ(stream().config().playbackChannels, 2);
    // sd_start takes no output id, so the playback side is left open for the default device.
    EXPECT_FALSE(stream().config().playbackId.has_value());
    EXPECT_EQ(stream().framesPerPeriod(), 441);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), "not hex", 0), 0);
    EXPECT_FALSE(stream().config().captureId.has_value());
}

TEST_F(TakeDeviceTest, TakeFileThatCannotBeMadeIsRefused)
{
    ASSERT_EQ(sd_create(), 0);
    // The code is the same −15 as for a device that fails to open, but here the file comes first
    // and the device is never reached.
    EXPECT_EQ(sd_start(nullptr, path("no/such/folder/t.wav").c_str(), nullptr, 0), -15);
    EXPECT_TRUE(testBackend().streams().empty());
}

TEST_F(TakeDeviceTest, StaleLinkAtTheTakePathIsReplacedNotFollowed)
{
    // Writing through the link would change these three bytes, so their survival shows that a new
    // file took the link's place.
    writeBytes(path("victim"), Bytes{1, 2, 3});
    std::filesystem::create_symlink(path("victim"), path("t.wav"));
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    EXPECT_EQ(sd_stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(path("t.wav")));
    EXPECT_EQ(readBytes(path("victim")), (Bytes{1, 2, 3}));
}

// Creates the take in a small memory buffer, so writes past its end come back short.
class SmallTakeFile final : public pitchwell::TakeFileOps {
public:
    explicit SmallTakeFile(std::size_t bytes) : m_buffer(bytes) {}
    // The override is a plain pointer to this object, so it has to be withdrawn before the object
    // goes away.
    ~SmallTakeFile() override { pitchwell::setTakeFileOpsForTesting(nullptr); }

    std::FILE* openUtf8File(const std::string&) override { return nullptr; }
    std::FILE* createUtf8File(const std::string&) override
    {
        std::FILE* file = ::fmemopen(m_buffer.data(), m_buffer.size(), "w");
        // Without a stdio buffer a write reaches the memory at once, and running out of room shows
        // in the round that caused it and not at a later flush.
        if (file)
            std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }
    int removeUtf8File(const std::string&) override { return -1; }
    int renameUtf8File(const std::string&, const std::string&) override { return -1; }
    void waitBeforeRetry() override {}

    // Must outlive the FILE made over it, which writes straight into this storage. It is public so
    // the test can read the header after the stop.
    std::vector<char> m_buffer;
};

TEST_F(TakeDeviceTest, WriteFailureStopsTheWriterAndStopAnswersWhatWasWritten)
{
    // Room for the header and exactly 1000 frames, so the 1323 frames played below fail partway
    // through the write.
    SmallTakeFile small(44 + 2 * 1000);
    pitchwell::setTakeFileOpsForTesting(&small);
    ASSERT_EQ(sd_create(), 0);
    ASSERT_EQ(sd_start(nullptr, path("t.wav").c_str(), nullptr, 0), 0);
    play(1323, std::vector<float>(1323, 0.5f));
    EXPECT_FALSE(engine().writerRound());
    // Capture goes on after the failure, but these samples must not reach the file: the stop still
    // answers 1000 frames, which is 22 ms.
    play(441, std::vector<float>(441, 0.5f));
    EXPECT_FALSE(engine().writerRound()) << "the writer stays stopped";
    EXPECT_EQ(sd_stop(), 22) << "1000 frames written";
    const Bytes header(small.m_buffer.begin(), small.m_buffer.begin() + 44);
    // The header lies inside the buffer and can still be patched when the end is full. It declares
    // the 2000 bytes that fit, not the 2646 that were captured.
    EXPECT_EQ(u32At(header, 40), 2000u);
}

} // namespace
