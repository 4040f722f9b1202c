// The Linux capture facility: the pump between device callback and WAV file (driven by hand),
// and the facility on audio_io's scripted test backend.

#include "core/audio/wav_format.h"
#include "platform/capture_pump.h"
#include "core/screen_wake.h"
#include "platform/linux_microphone_recording.h"
#include "platform/plugin_registry.h"

#include "audio_io/context.h"
#include "audio_io/test_backend.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using audio_io::testing::TestBackend;
using audio_io::testing::TestDevice;

std::vector<std::uint8_t> readBytes(const QString& path)
{
    // A file that cannot be opened reads as empty, which then shows up in the checks of the
    // calling test.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

std::vector<std::int16_t> samplesOf(const WavData& wav)
{
    // Two bytes make one sample, and an odd last byte is left out by the division. Stereo samples
    // are counted singly, left and right, not as frames.
    std::vector<std::int16_t> out(wav.pcm.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = wavSampleAt(wav.pcm, i);
    return out;
}

// Reads a little-endian number, so the bytes 50, 0, 0, 0 give 50. There is no bounds check: at + 3
// must lie inside the vector. The tests use offset 4 for the RIFF size and offset 40 for the size
// of the sample data.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Samples k/32768: exactly representable both as floats and as 16-bit values.
std::vector<float> ramp(std::size_t n, int from)
{
    // The numerator starts at from and begins again after 20,000 samples: from 1 it runs 1 to
    // 20000, then 1 again. With the starting values used here no sample is zero, so a zero in a
    // file can be told from input, and a ramp from 9000 can be told from one that starts at 1.
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float((from + int(i % 20000)) % 32768) / 32768.0f;
    return out;
}

// The tests on this fixture call onData themselves in place of a device, so they decide exactly
// which samples arrive before, during and after a recording.
class CapturePumpTest : public TempHomeTest
{
protected:
    QString wavPath() const { return home.path() + QStringLiteral("/take.wav"); }
};

// Seven mono samples of two bytes make 14 bytes of data after a 44-byte header. 0.5 becomes 0.5 ×
// 32768 = 16384, while 1.5 and -1.5 are held at 32767 and -32768 instead of wrapping round.
TEST_F(CapturePumpTest, TheFileHoldsWhatArrivedAfterStartAsClamped16BitWithPatchedSizes)
{
    CapturePump pump(CaptureFormat{}, nullptr);
    const float before[] = {0.25f, 0.25f};
    // Arrives before the recording starts. Had it been kept, the file would begin with two samples
    // of 8192 and the size check would fail.
    CapturePump::onData(&pump, nullptr, before, 2);
    pump.startRecording(QFile::encodeName(wavPath()).toStdString());
    const float during[] = {0.5f, -0.5f, 1.5f, -1.5f, 0.0f, 1.0f / 32768.0f, -1.0f};
    CapturePump::onData(&pump, nullptr, during, 7);
    EXPECT_TRUE(pump.isRecording());
    pump.stopRecording();
    EXPECT_FALSE(pump.isRecording());

    // Read after stopRecording, when the samples waiting in the ring must have been written and
    // the sizes filled in.
    const std::vector<std::uint8_t> bytes = readBytes(wavPath());
    ASSERT_EQ(bytes.size(), 44u + 14u);
    // The RIFF size leaves out the first 8 bytes of the file: 44 + 14 - 8 = 50.
    EXPECT_EQ(le32(bytes, 4), 36u + 14u);
    EXPECT_EQ(le32(bytes, 40), 14u);
    const std::optional<WavData> wav = parseWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, 44'100);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(samplesOf(*wav), (std::vector<std::int16_t>{16384, -16384, 32767, -32768, 0, 1, -32768}));
}

TEST_F(CapturePumpTest, WhatTheFullRingDroppedBecomesSilenceSoTheTimelineHolds)
{
    CapturePump pump(CaptureFormat{}, nullptr);
    pump.startRecording(QFile::encodeName(wavPath()).toStdString());
    const std::size_t capacity = 262'144; // 4 s of 44.1 kHz mono, rounded up to a power of two
    // Four seconds are 176,400 samples, and the next power of two is 262,144. One call delivers
    // 1000 more than that, so the ring takes the front of the ramp and the last 1000 samples find
    // no room.
    const std::vector<float> input = ramp(capacity + 1000, 1);
    CapturePump::onData(&pump, nullptr, input.data(), std::uint32_t(input.size()));
    EXPECT_EQ(pump.droppedSamples(), 1000);
    pump.stopRecording();

    const std::vector<std::uint8_t> bytes = readBytes(wavPath());
    const std::optional<WavData> wav = parseWav(bytes);
    ASSERT_TRUE(wav);
    const std::vector<std::int16_t> samples = samplesOf(*wav);
    // The file is as long as the input, not as long as the ring: the lost samples still take up
    // their time.
    ASSERT_EQ(samples.size(), input.size());
    // Checks one sample in 997, a step that shares no factor with the ramp's period of 20,000, so
    // the checked places fall on varied values. The silent tail below is checked sample by sample.
    for (std::size_t i = 0; i < capacity; i += 997)
        ASSERT_EQ(samples[i], std::int16_t(std::lround(input[i] * 32768))) << i;
    for (std::size_t i = capacity; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0) << i;
}

TEST_F(CapturePumpTest, TheHeaderOnDiskDeclaresTheTakeAfterEveryHalfSecondWhileItRuns)
{
    CapturePump pump(CaptureFormat{CaptureSampleFormat::Pcm16, 44'100, 2}, nullptr);
    pump.startRecording(QFile::encodeName(wavPath()).toStdString());
    // Killed before its first samples, the take is an empty one that opens.
    const std::optional<WavData> empty = parseWav(readBytes(wavPath()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(samplesOf(*empty).empty());
    // Turning the stream on drains the ring into the file, as a round of the pump thread does.
    const auto drain = [&] {
        // Switching off first makes each drain a fresh turning-on, which is the step that empties
        // the ring. It runs on the test's own thread, so the file can be read straight afterwards.
        pump.setStreaming(false);
        pump.setStreaming(true);
    };
    const std::vector<float> first = ramp(2 * 55'125, 1); // 1.25 s of stereo
    // The last argument counts frames, not samples: 55,125 stereo frames are 110,250 floats, or
    // 220,500 bytes once written as 16-bit values.
    CapturePump::onData(&pump, nullptr, first.data(), 55'125);
    drain();

    // Read while the recording runs: what a kill at this moment leaves behind.
    std::vector<std::uint8_t> bytes = readBytes(wavPath());
    ASSERT_EQ(bytes.size(), 44u + 4 * 55'125);
    EXPECT_EQ(le32(bytes, 40), 4u * 55'125);
    EXPECT_EQ(le32(bytes, 4), 36u + 4 * 55'125);
    std::optional<WavData> wav = parseWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(samplesOf(*wav).size(), first.size());

    // A quarter second more is not yet half a second past the last update: the sizes wait.
    CapturePump::onData(&pump, nullptr, first.data(), 11'025);
    // These 11,025 frames are a quarter second. They are drained, yet the header goes on declaring
    // the 220,500 bytes of the last update.
    drain();
    bytes = readBytes(wavPath());
    EXPECT_EQ(le32(bytes, 40), 4u * 55'125);
    CapturePump::onData(&pump, nullptr, first.data(), 11'025);
    drain();
    bytes = readBytes(wavPath());
    // Two quarters add up to the half second that is due: 55,125 + 22,050 = 77,175 frames, so the
    // header now declares 308,700 bytes.
    ASSERT_EQ(bytes.size(), 44u + 4 * 77'175);
    EXPECT_EQ(le32(bytes, 40), 4u * 77'175);
    EXPECT_EQ(le32(bytes, 4), 36u + 4 * 77'175);
    EXPECT_TRUE(pump.isRecording());

    pump.stopRecording();
    // Stopping changes nothing here, since the last update already covered all the samples
    // delivered.
    bytes = readBytes(wavPath());
    EXPECT_EQ(le32(bytes, 40), 4u * 77'175);
}

TEST_F(CapturePumpTest, AFileThatCannotBeCreatedIsRefusedAndFloatCaptureStreamsRawFloats)
{
    CapturePump pcmPump(CaptureFormat{}, nullptr);
    // The directory does not exist, so the file cannot be created. The error reaches the caller at
    // once, and the pump does not count as recording afterwards.
    EXPECT_THROW(pcmPump.startRecording(QFile::encodeName(home.path() + QStringLiteral("/no/such/dir/x.wav")).toStdString()),
        CaptureError);
    EXPECT_FALSE(pcmPump.isRecording());

    // Declared before floatPump, so the sink's reference stays valid for as long as the pump
    // exists.
    std::vector<std::uint8_t> streamed;
    CapturePump floatPump(CaptureFormat{CaptureSampleFormat::Float32, 44'100, 1},
        [&](std::vector<std::uint8_t> bytes) { streamed.insert(streamed.end(), bytes.begin(), bytes.end()); });
    // The path is the one that works in the other tests, so it is the float format that is
    // refused. The same pump can still stream after the refusal.
    EXPECT_THROW(floatPump.startRecording(QFile::encodeName(wavPath()).toStdString()), CaptureError);
    floatPump.setStreaming(true);
    const float input[] = {0.125f, -0.75f};
    CapturePump::onData(&floatPump, nullptr, input, 2);
    // The check waits for shutdown, by which time both floats must have reached the sink: 2 × 4 =
    // 8 bytes, identical to the input and not scaled to 16 bits.
    floatPump.shutdown();
    ASSERT_EQ(streamed.size(), sizeof(input));
    EXPECT_EQ(std::memcmp(streamed.data(), input, sizeof(input)), 0);
}

// Runs the whole facility on a scripted backend. The backend is one shared instance, so it is
// reset before and after each test; otherwise devices or prepared failures would carry over into
// the next.
class LinuxCapture : public TempHomeTest
{
protected:
    // Also called inside a test to start afresh between cases. Mic B, the second device, is the
    // default, so opening the default and opening index 0 are different things.
    void SetUp() override
    {
        TestBackend::instance().reset();
        TestBackend::instance().setDevices(audio_io::Direction::Capture,
            {TestDevice{"Mic A", 2, 48000, false}, TestDevice{"Mic B", 1, 44100, true}});
    }
    void TearDown() override { TestBackend::instance().reset(); }

    // Runs the event loop until pred holds; chunks cross from the pump thread as queued calls.
    template<class Pred>
    static bool waitUntil(Pred pred)
    {
        QElapsedTimer t;
        t.start();
        // Gives up after ten seconds, so a chunk that does not arrive fails the test instead of
        // hanging it. The condition is asked once more at the end, for a result that came in the
        // last round.
        while (!pred() && t.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }

    // Built before SetUp fills in the devices, so the tests depend on the list being read when it
    // is asked for, not at construction.
    LinuxMicrophoneRecording capture{{audio_io::Backend::Custom}};
};

TEST_F(LinuxCapture, DevicesAreListedByIndexAndOpenedByThatIndex)
{
    EXPECT_EQ(capture.captureDevices(), (QList<CaptureDevice>{{QStringLiteral("Mic A"), false, 0}, {QStringLiteral("Mic B"), true, 1}}));

    struct Case {
        const char* what;
        int id;
        std::optional<audio_io::DeviceId> expected;
    };
    // An id of -1 leaves the choice to the backend, so no device id may appear in the stream's
    // configuration. Other ids are positions in the list and must be turned into the backend's own
    // id.
    const Case cases[] = {
        {"the default", -1, std::nullopt},
        {"the first", 0, audio_io::deviceIdForName("Mic A")},
        {"the second", 1, audio_io::deviceIdForName("Mic B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        await(capture.open(c.id, CaptureFormat{}));
        EXPECT_TRUE(capture.isOpen());
        // The handle is taken while the device is open and still used after close, to see that the
        // stream itself was closed and not just forgotten.
        const auto stream = TestBackend::instance().lastStream();
        EXPECT_EQ(stream.config().captureId, c.expected);
        // Mic A is declared with two channels at 48,000 Hz, yet its stream must have the requested
        // single channel at 44,100 Hz.
        EXPECT_EQ(stream.config().captureChannels, 1);
        EXPECT_EQ(stream.sampleRate(), 44'100);
        await(capture.close());
        EXPECT_FALSE(capture.isOpen());
        EXPECT_TRUE(stream.isClosed());
    }
}

TEST_F(LinuxCapture, OpeningFailsWithAReason)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int id;
        const char* reasonPart;
    };
    // The first two reasons are found by looking at the device list, where index 2 is one past the
    // end of two devices. The other two are failures of the backend, whose result code must appear
    // in the message.
    const Case cases[] = {
        {"an index past the list", [] {}, 2, "no capture device with id 2"},
        {"no capture devices", [] { TestBackend::instance().setDevices(audio_io::Direction::Capture, {}); }, -1,
         "no capture device found"},
        {"the device is busy", [] { TestBackend::instance().failNextOpen(audio_io::Result::Busy); }, -1, "(-19)"},
        {"the list cannot be read",
         [] { TestBackend::instance().setEnumerationResult(audio_io::Result::Unavailable); }, -1, "(-22)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous case arranged, such as the emptied device list, before the next
        // arrangement is made.
        SetUp();
        c.arrange();
        try {
            await(capture.open(c.id, CaptureFormat{}));
            ADD_FAILURE() << "opened";
        } catch (const CaptureError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.reasonPart))) << e.what();
        }
        EXPECT_FALSE(capture.isOpen());
    }
    // The same facility opens after all these failures, so a failed open must not leave it marked
    // as in use. The second open is then refused because the first one succeeded.
    SetUp();
    await(capture.open(-1, CaptureFormat{}));
    EXPECT_THROW(await(capture.open(-1, CaptureFormat{})), CaptureError) << "one device per process";
}

TEST_F(LinuxCapture, WhileTheDeviceOpensAnotherOpenIsRefusedAndACloseDropsTheStream)
{
    // The device opens on a worker, held there while the test acts.
    TestBackend::instance().holdOpens(true);
    // A QCoro task starts running when it is called, so this open is already under way, waiting on
    // the worker, when the next line tries another.
    QCoro::Task<> opening = capture.open(1, CaptureFormat{});
    EXPECT_THROW(await(capture.open(1, CaptureFormat{})), CaptureError) << "one device per process";
    // Must return while the device is still held; a close that waited for the worker would hang
    // here, since the hold is lifted afterwards.
    await(capture.close());
    TestBackend::instance().holdOpens(false);
    try {
        // The device itself opens successfully once released, but the caller gets an error because
        // the close came in between.
        await(std::move(opening));
        ADD_FAILURE() << "opened after the close";
    } catch (const CaptureError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("closed while it opened"))) << e.what();
    }
    EXPECT_FALSE(capture.isOpen());
    // The stream that opened too late has to be closed again, or the device would stay taken with
    // nobody using it.
    EXPECT_TRUE(TestBackend::instance().lastStream().isClosed());

    await(capture.open(1, CaptureFormat{}));
    EXPECT_TRUE(capture.isOpen()) << "a later open works";
}

TEST_F(LinuxCapture, ARecordingHoldsExactlyWhatTheDeviceDeliveredWhileItRan)
{
    await(capture.open(1, CaptureFormat{}));
    await(capture.startCapture());
    auto stream = TestBackend::instance().lastStream();
    ASSERT_TRUE(stream.isRunning());

    // Ten milliseconds delivered before the recording. Its first value is 9000 and the take's is
    // 1, so a leak into the file shows up at the first sample as well as in the length.
    stream.run(441, ramp(441, 9000));
    // The space and the accented letter check that the file name survives the conversion to the
    // system's encoding.
    const QString path = home.path() + QStringLiteral("/take é.wav");
    await(capture.startRecording(path));
    const std::vector<float> take = ramp(44'100, 1);
    // The test plays the device: run hands over one second of samples and returns how many frames
    // went through.
    ASSERT_EQ(stream.run(take.size(), take), take.size());
    await(capture.stopRecording());
    // Delivered after stopRecording, so it must not lengthen the file.
    stream.run(441, ramp(441, 9000));
    await(capture.close());

    const std::vector<std::uint8_t> bytes = readBytes(path);
    const std::optional<WavData> wav = parseWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, 44'100);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    const std::vector<std::int16_t> samples = samplesOf(*wav);
    ASSERT_EQ(samples.size(), take.size());
    for (std::size_t i = 0; i < take.size(); ++i)
        ASSERT_EQ(samples[i], std::int16_t(std::lround(take[i] * 32768))) << i;
}

TEST_F(LinuxCapture, TheStreamCarriesWhatArrivesWhileItRunsAsChunksOnTheUiThread)
{
    await(capture.open(1, CaptureFormat{}));
    await(capture.startCapture());
    auto stream = TestBackend::instance().lastStream();
    QByteArray received;
    // Connected without a receiver object, so the lambda runs on whichever thread emits. It
    // appends to received without a lock, which is sound because the chunks are emitted on the
    // thread that runs the event loop.
    QObject::connect(&capture, &MicrophoneRecording::chunk, [&](const QByteArray& bytes) { received += bytes; });

    stream.run(441, ramp(441, 5000)); // before the stream: not delivered
    await(capture.startStream());
    const std::vector<float> heard = ramp(2205, 1);
    stream.run(heard.size(), heard);
    // Chunks arrive through the event loop, so the test must let it run until all 2205 × 2 = 4410
    // bytes are there. Stopping earlier could cut off the end.
    ASSERT_TRUE(waitUntil([&] { return received.size() >= qsizetype(2 * heard.size()); }));
    await(capture.stopStream());
    stream.run(441, ramp(441, 5000));
    // Gives a chunk wrongly sent after stopStream the chance to arrive, so the size check below
    // would catch it.
    QCoreApplication::processEvents();

    ASSERT_EQ(received.size(), qsizetype(2 * heard.size()));
    const auto* d = reinterpret_cast<const std::uint8_t*>(received.constData());
    // Puts each sample together from its low and high byte, so the check holds whatever the byte
    // order of the machine.
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(std::int16_t(d[2 * i] | (d[2 * i + 1] << 8)), std::int16_t(std::lround(heard[i] * 32768))) << i;
}

TEST(MicrophoneFacility, TheLinuxCaptureIsRegisteredUnderItsName)
{
    PluginRegistry registry;
    registerPlugins(registry);
    const auto microphone = registry.get<MicrophoneRecording>(QStringLiteral("microphone recording"));
    // The registry hands out the interface; the cast shows that the Linux implementation stands
    // behind the name.
    EXPECT_NE(dynamic_cast<LinuxMicrophoneRecording*>(microphone.get()), nullptr);
    ScreenWake::resetForTest(); // registration also installed the keep-awake switch
}

} // namespace
