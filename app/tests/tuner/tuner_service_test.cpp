/*
 * Drives a tuner service against a scripted capture device and a clock the tests move by hand.
 * Sample blocks pushed in with deliver() come back through the frames signal into received, while
 * start failures arrive in errors. The device is shared: closing is delayed after a stream stops,
 * so several tests check who holds the device when that close falls due. Steps that end in a
 * delayed close go through settle() or advance the clock explicitly.
 */
#include "features/tuner/tuner_service.h"

#include "capture_fixture.h"
#include "support/console_capture.h"

#include <QRegularExpression>

#include <limits>

namespace {

class TunerServiceTest : public CaptureTest
{
protected:
    // Connects the signals before the service is handed out, so nothing emitted by a later start
    // is missed. The lambdas write into this fixture's members, so a test that makes several
    // services collects the output of them all in the same two lists.
    std::unique_ptr<TunerService> service(TunerService::Options options = {})
    {
        auto s = std::make_unique<TunerService>(capture, prefs, options);
        QObject::connect(s.get(), &TunerService::frames, [this](const TunerFrame& f) { received.push_back(f); });
        QObject::connect(s.get(), &TunerService::framesError, [this](const QString& e) { errors.append(e); });
        return s;
    }

    std::vector<TunerFrame> received;
    QStringList errors;
};

} // namespace

TEST_F(TunerServiceTest, FramesOverlapByTheHopAndTheRestWaitsForTheNextBlock)
{
    auto tuner = service();
    await(tuner->start());
    ASSERT_TRUE(tuner->isStreaming());
    EXPECT_EQ(capture->openFormat(), (CaptureFormat{CaptureSampleFormat::Float32, 44'100, 1}));

    // 3000 samples hold one 2048-sample frame. Taking it consumes only the hop of 1024, so 3000 -
    // 1024 = 1976 samples stay pending.
    capture->deliver(floats(sineBlock(440, 0.5, 3000, 0)));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(tuner->pendingSamples(), 1976);
    // The 100 new samples bring the 1976 pending ones to 2076, enough for one more frame, and 2076
    // - 1024 leaves 1052.
    capture->deliver(floats(sineBlock(440, 0.5, 100, 3000)));
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(tuner->pendingSamples(), 1052);

    // The low range's larger frames follow the same rule.
    received.clear();
    // The first service has to let go of the shared device before the second one, with other
    // options, opens it.
    settle(tuner->teardown());
    auto low = service({.frameSize = 4096, .hop = 2048, .maxFrequency = 500, .minFrequency = 26});
    await(low->start());
    // Frames begin at samples 0, 2048 and 4096. After three hops 8192 - 3 * 2048 = 2048 samples
    // remain, which is less than a frame of 4096.
    capture->deliver(floats(sineBlock(110, 0.5, 8192, 0)));
    EXPECT_EQ(received.size(), 3u);
    EXPECT_EQ(low->pendingSamples(), 2048);
}

TEST_F(TunerServiceTest, ASteadyToneIsReportedWithItsDebugLine)
{
    auto tuner = service();
    await(tuner->start());
    ConsoleCapture console;
    // Passing the running offset keeps the sine's phase continuous from block to block; restarting
    // at zero each time would put jumps in the tone and spoil its pitch and clarity.
    for (int offset = 0; offset < 44'100; offset += 1024)
        capture->deliver(floats(sineBlock(440, 0.5, 1024, offset)));
    ASSERT_FALSE(received.empty());
    EXPECT_NEAR(received.back().pitch.frequency, 440.0, 0.05);
    EXPECT_NEAR(received.back().peak, 0.5, 0.02);
    // Other output may land on the console as well, so only the tuner's own lines are kept, and
    // the last of them is matched, when the tone has long been steady.
    const QStringList lines = console.taken().filter(QStringLiteral("[tuner] "));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[tuner\] 440\.0Hz peak=0\.\d{3} clarity=1\.00$)"))
                    .match(lines.back())
                    .hasMatch())
        << lines.back().toStdString();
    EXPECT_TRUE(NativeStreamScar::hasDelivered());
}

TEST_F(TunerServiceTest, ANaNSampleIsNotThePeak)
{
    auto tuner = service();
    await(tuner->start());
    std::vector<float> block(2048, 0.0f);
    // A NaN compares false with everything, so a careless maximum could either keep it or lose the
    // real peak. With all other samples at zero the peak must be exactly 0.0, and exactly one
    // frame of 2048 is delivered.
    block[10] = std::numeric_limits<float>::quiet_NaN();
    capture->deliver(floats(block));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].peak, 0.0);
    EXPECT_FALSE(received[0].pitch.hasPitch());
}

TEST_F(TunerServiceTest, TheDeviceIsTheGivenOneElseTheKeptOneElseTheSavedInput)
{
    struct Case {
        const char* what;
        QString savedName;
        std::optional<int> first;
        QString expectedOpen;
    };
    // The opened index shows which source won: "Mic B" is device 1, and -1 is opened when no saved
    // name matches. In the last case the given 0 must beat the saved "Mic B".
    const Case cases[] = {
        {"nothing saved", {}, std::nullopt, "open(-1)"},
        {"saved input found", "Mic B", std::nullopt, "open(1)"},
        {"saved input gone", "Mic Z", std::nullopt, "open(-1)"},
        {"a device given", "Mic B", 0, "open(0)"},
    };
    for (const auto& [what, savedName, first, expectedOpen] : cases) {
        SCOPED_TRACE(what);
        await(prefs.setString(QStringLiteral("audio.inputDeviceName"), savedName));
        capture->clearCalls();
        auto tuner = service();
        await(tuner->start(first));
        EXPECT_TRUE(capture->calls().contains(expectedOpen)) << capture->calls().join(", ").toStdString();
        // A start without a device keeps the device chosen before.
        settle(tuner->teardown());
        // Without clearing, the open call of the first start would satisfy the check on the
        // second. In the last case this second start must open 0 again and not 1, so the kept
        // device also outranks the saved name.
        capture->clearCalls();
        await(tuner->start());
        EXPECT_TRUE(capture->calls().contains(expectedOpen)) << capture->calls().join(", ").toStdString();
        settle(tuner->teardown());
    }
}

TEST_F(TunerServiceTest, SetDeviceReopensOnlyWhileStreaming)
{
    auto tuner = service();
    // Before streaming, the choice is only remembered: nothing opens until start(), which then
    // uses device 1 without being given it.
    await(tuner->setDevice(1));
    EXPECT_FALSE(capture->isOpen());
    await(tuner->start());
    EXPECT_EQ(capture->count(QStringLiteral("open(1)")), 1);
    settle(tuner->setDevice(0));
    EXPECT_TRUE(tuner->isStreaming());
    EXPECT_EQ(capture->count(QStringLiteral("open(0)")), 1);
}

TEST_F(TunerServiceTest, CaptureThatCannotStartGivesNoAudioAndNothingStreams)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString line; // a debug line that must appear
    };
    // The first two cases fail at successive stages, opening and then starting the stream. The
    // third blocks capture through a preference and has no line to look for, so its console check
    // is skipped.
    const Case cases[] = {
        {"open refused", [this] { capture->failNextOpen(QStringLiteral("device busy")); },
         "[tuner] start failed: device busy"},
        {"start refused", [this] { capture->failNextStart(QStringLiteral("no stream")); },
         "[tuner] start failed: no stream"},
        {"crash guard off", [this] { await(prefs.setString(QString::fromLatin1(NativeStreamScar::kKey), "off")); }, {}},
    };
    for (const auto& [what, arrange, line] : cases) {
        SCOPED_TRACE(what);
        // The list belongs to the fixture and outlives each case; the check below wants exactly
        // one "no-audio", so earlier errors must go.
        errors.clear();
        arrange();
        ConsoleCapture console;
        auto tuner = service();
        await(tuner->start());
        EXPECT_EQ(errors, QStringList{QStringLiteral("no-audio")});
        EXPECT_FALSE(tuner->isStreaming());
        EXPECT_FALSE(capture->isStreaming());
        if (!line.isEmpty()) {
            EXPECT_TRUE(console.taken().contains(line)) << console.taken().join("\n").toStdString();
        }
        // Whatever was opened is closed by the next teardown.
        settle(tuner->teardown());
        EXPECT_FALSE(capture->isOpen());
        // Preferences also outlive a case, so the guard's key is removed to keep a blocked capture
        // from leaking into what follows.
        await(prefs.remove(QString::fromLatin1(NativeStreamScar::kKey)));
    }
}

TEST_F(TunerServiceTest, TeardownClosesTheDevice150msAfterStoppingTheStream)
{
    auto tuner = service();
    await(tuner->start());
    auto stopping = tuner->teardown();
    // Streaming has ended as soon as teardown() returns, before the clock moves; only the closing
    // of the device waits, and it must still be open at 149 ms.
    EXPECT_FALSE(tuner->isStreaming());
    EXPECT_FALSE(capture->isStreaming());
    clock.advance(149);
    EXPECT_TRUE(capture->isOpen());
    clock.advance(1);
    await(std::move(stopping));
    EXPECT_FALSE(capture->isOpen());
    // Usable again; a second start reopens cleanly.
    await(tuner->start());
    EXPECT_TRUE(tuner->isStreaming());
}

TEST_F(TunerServiceTest, ARecordersPendingCloseLeavesTheTunersDeviceOpen)
{
    AudioRecorderService recorder(capture, prefs);
    await(recorder.startMonitor());
    ASSERT_EQ(capture->openFormat()->sampleFormat, CaptureSampleFormat::Pcm16);
    auto letGo = recorder.dispose(); // its close falls due in 150 ms
    clock.advance(50);

    // The close falls due while the tuner's open is still under way, and again once it holds.
    capture->holdOpen();
    auto tuner = service();
    auto starting = tuner->start();
    // The clock goes from 50 to 200 ms, past the recorder's deadline at 150, while the tuner's
    // open is held back.
    clock.advance(150);
    capture->releaseOpen();
    await(std::move(starting));
    await(std::move(letGo));
    // The recorder had opened the device as Pcm16, so Float32 proves that the tuner's own open is
    // the one in force.
    EXPECT_EQ(capture->openFormat()->sampleFormat, CaptureSampleFormat::Float32);
    EXPECT_TRUE(capture->isOpen());
    EXPECT_TRUE(tuner->isStreaming());
    capture->deliver(floats(std::vector<float>(2048, 0.1f)));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(TunerServiceTest, AHolderThatJoinsDuringTheTeardownKeepsTheDevice)
{
    auto tuner = service();
    await(tuner->start());
    auto stopping = tuner->teardown();
    AudioRecorderService recorder(capture, prefs);
    await(recorder.startMonitor());
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1); // joined, not reopened
    // The tuner's close falls due here, but the recorder joined in the meantime, so the device
    // must stay open until that last holder is disposed.
    clock.advance(CaptureDeviceShare::kCloseDelayMs);
    await(std::move(stopping));
    EXPECT_TRUE(capture->isOpen());
    settle(recorder.dispose());
    EXPECT_FALSE(capture->isOpen());
}

TEST_F(TunerServiceTest, ASecondServiceTakesTheDeviceOver)
{
    auto first = service();
    auto second = service();
    await(first->start(0));
    settle(second->start(1));
    EXPECT_FALSE(first->isStreaming());
    EXPECT_TRUE(second->isStreaming());
    // Device 0 is closed once to make room for device 1. The first service just stops streaming;
    // losing the device this way is not reported as an error.
    EXPECT_EQ(capture->count(QStringLiteral("close")), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TunerServiceTest, ListingFailureGivesAnEmptyListAndItsLine)
{
    auto tuner = service();
    EXPECT_EQ(await(tuner->listDevices()).size(), 2);
    capture->setListingError(QStringLiteral("bus gone"));
    ConsoleCapture console;
    EXPECT_TRUE(await(tuner->listDevices()).isEmpty());
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[tuner] listCaptureDevices failed: bus gone")))
        << console.taken().join("\n").toStdString();
}

TEST_F(TunerServiceTest, DisposeEndsFramesForGood)
{
    auto tuner = service();
    bool closed = false;
    QObject::connect(tuner.get(), &TunerService::framesClosed, [&] { closed = true; });
    await(tuner->start());
    settle(tuner->dispose());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(capture->isOpen());
    // On a live service a refused open reports "no-audio". The empty error list therefore shows
    // that a start after dispose() stays silent.
    capture->failNextOpen(QStringLiteral("busy"));
    await(tuner->start());
    EXPECT_TRUE(errors.isEmpty());
}
