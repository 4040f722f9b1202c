// The recording service against the fake capture platform: device sharing, failures, the detour,
// the stream mark and the level stream.

#include "recorder_fixture.h"

#include "services/recorder_exception.h"
#include "platform/saved_input_device.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The messages are spelled out here in full, so a changed wording in the service fails these
// tests.
const QString kOpenMessage = QStringLiteral(
    "The microphone couldn't be opened. Check that a mic is connected and that the system allows apps to use it "
    "(Linux: in the desktop's sound settings, check that the input device is not muted and its level is up).");
const QString kWriteMessage = QStringLiteral("Recording couldn't start — the microphone opened but refused to write. "
                                             "Check disk space and that the app folder is writable.");
// The path of the detour file follows directly after the last blank, so the message alone tells
// where the take is.
const QString kMoveMessage = QStringLiteral("The take was recorded but couldn’t be moved into place. It is safe at: ");
// Preferences entry of the stream mark. It is absent, or probe from the start of a stream until
// its first buffer arrives, or off once streaming is disabled.
const QString kScarKey = QStringLiteral("recorder.streamScar.b57");

// Packs samples as 16-bit PCM, low byte first whatever the byte order of the machine: 1000
// (0x03E8) becomes E8 03 and -100 (0xFF9C) becomes 9C FF.
QByteArray pcm(std::initializer_list<qint16> samples)
{
    QByteArray out;
    for (qint16 s : samples) {
        out.append(char(s & 0xFF));
        out.append(char((s >> 8) & 0xFF));
    }
    return out;
}

class Recorder : public RecorderFixture
{
protected:
    // Completes a task that ends by letting go of the device (150 ms on the clock).
    void settle(QCoro::Task<> task)
    {
        // The task is already running when it is passed in and waits on the test's clock. Time has
        // to move first: awaiting it before the advance would wait for a moment that never comes.
        clock.advance(AudioRecorderService::kCloseDelayMs);
        await(std::move(task));
    }

    // The name holds the clock's time in milliseconds, so ask for it before the clock moves on
    // from the start of the recording. After an advance it names a different file.
    QString detourFile() const
    {
        return detourFolder() + QStringLiteral("/rec_%1.wav").arg(clock.now().millisecondsSinceEpoch());
    }

    // Runs task, which must fail with RecorderException; answers it.
    template<class T>
    RecorderException failure(QCoro::Task<T> task)
    {
        try {
            await(std::move(task));
        } catch (const RecorderException& e) {
            return e;
        }
        ADD_FAILURE() << "no RecorderException";
        // ADD_FAILURE marks the test as failed but does not leave the function, so an empty
        // exception is answered and the caller's checks still run.
        return RecorderException({}, {});
    }

    // Stands for a new run of the program: the recorder's shared state is cleared and a new fake
    // with an empty call list takes over. Preferences and clock stay as they are, so what an
    // earlier run saved is still there. Call it before service(), as the tests here do.
    void freshCapture()
    {
        AudioRecorderService::resetProcessStateForTest();
        capture = std::make_shared<FakeMicrophoneRecording>();
        capture->setDevices({{QStringLiteral("Mic A"), false, 0}, {QStringLiteral("Mic B"), true, 1}});
    }
};

TEST_F(Recorder, TwoServicesShareTheDeviceAndItClosesOnly150msAfterTheLastLetsGo)
{
    auto first = service();
    auto second = service();
    await(first->startMonitor());
    await(second->startMonitor());
    // Two monitors but a single open: the second service joins the device that the first one has
    // opened.
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1);
    EXPECT_EQ(AudioRecorderService::holderCount(), 2);

    await(first->dispose());
    EXPECT_TRUE(capture->isOpen());
    EXPECT_EQ(capture->count(QStringLiteral("stopStream")), 0) << "the other service still meters";

    auto closing = second->dispose();
    // One millisecond short of the 150 ms delay, dispose must still be pending with the device
    // open. The next millisecond completes both.
    clock.advance(149);
    EXPECT_FALSE(closing.isReady());
    EXPECT_TRUE(capture->isOpen());
    clock.advance(1);
    EXPECT_TRUE(closing.isReady());
    EXPECT_FALSE(capture->isOpen());
    EXPECT_EQ(capture->count(QStringLiteral("stopStream")), 1);
    await(std::move(closing));

    const QStringList lines = recorderLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("capture open (deviceID=-1)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("capture already open — joined (holders=2)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("capture kept open (holders=1)")));
    EXPECT_EQ(AudioRecorderService::holderCount(), 0);
}

TEST_F(Recorder, AJoinDuringThePauseKeepsTheDeviceOpen)
{
    auto first = service();
    await(first->start(home.path() + QStringLiteral("/a.wav")));
    // The pause before closing starts here. The second service joins 100 ms into it, and at 150 ms
    // the pending stop must still finish, but find a holder and leave the device open.
    auto releasing = first->stop();
    clock.advance(100);

    auto second = service();
    await(second->startMonitor());
    clock.advance(50);
    EXPECT_TRUE(releasing.isReady());
    await(std::move(releasing));
    EXPECT_TRUE(capture->isOpen());
    EXPECT_EQ(capture->count(QStringLiteral("close")), 0);
    // One holder, not two: the first service gave up its hold when it stopped, before the pause
    // was over.
    EXPECT_TRUE(logged(QStringLiteral("capture already open — joined (holders=1)")));
    settle(second->dispose());
    EXPECT_FALSE(capture->isOpen());
}

TEST_F(Recorder, ServicesStartingWhileTheDeviceOpensJoinItInsteadOfOpeningAgain)
{
    // Keeps the first open unfinished, so the second start arrives while no device is open yet. If
    // it didn't wait for the open under way, open(-1) would be counted twice.
    capture->holdOpen();
    auto first = service();
    auto second = service();
    auto a = first->startMonitor();
    auto b = second->startMonitor();
    capture->releaseOpen();
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1);
    EXPECT_EQ(AudioRecorderService::holderCount(), 2);
    EXPECT_TRUE(logged(QStringLiteral("capture already open — joined (holders=2)")));
}

TEST_F(Recorder, ADeviceThatFailsToOpenOrStartGivesTheOpenMessageAndNoHold)
{
    struct Case {
        const char* what;
        bool failOpen;
    };
    for (const Case& c : {Case{"open fails", true}, Case{"start fails", false}}) {
        SCOPED_TRACE(c.what);
        freshCapture();
        if (c.failOpen)
            capture->failNextOpen(QStringLiteral("device busy"));
        else
            capture->failNextStart(QStringLiteral("device busy"));
        auto s = service();
        const RecorderException e = failure(s->start(home.path() + QStringLiteral("/a.wav")));
        // The message is the text for the user, cause() is the device's own reason, and what()
        // joins both with the cause in brackets. Failing to open and failing to start look the
        // same to the caller.
        EXPECT_EQ(e.message(), kOpenMessage);
        EXPECT_EQ(e.cause(), QStringLiteral("device busy"));
        EXPECT_EQ(QString::fromUtf8(e.what()), kOpenMessage + QStringLiteral(" (device busy)"));
        // A failed start must leave nothing behind, or the holder count would never get back to 0
        // and the device could not close for anyone.
        EXPECT_FALSE(s->holdsCapture());
        EXPECT_EQ(AudioRecorderService::holderCount(), 0);
        EXPECT_FALSE(capture->isOpen()) << "a device that opened but did not start is closed again";
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 0);
        EXPECT_TRUE(logged(QStringLiteral("ERROR: init failed: device busy")));
        EXPECT_TRUE(logged(QStringLiteral("devices: Mic A; Mic B (default)")));

        // The next attempt opens the device normally.
        await(s->start(home.path() + QStringLiteral("/a.wav")));
        // The same service object starts again, so the failure must not have left it in a state
        // that blocks a second attempt.
        EXPECT_TRUE(s->holdsCapture());
        settle(s->stop());
    }
}

TEST_F(Recorder, TheSavedInputNameChoosesTheDevice)
{
    struct Case {
        const char* what;
        std::optional<QString> saved;
        bool listingFails;
        int expected;
    };
    // Only an exact, case-sensitive match of a listed name picks a device. Whatever else happens,
    // be it no name, an empty one, an input that is gone or a list that can't be read, the answer
    // is -1 and not an error.
    const Case cases[] = {
        {"nothing saved", std::nullopt, false, -1},
        {"empty", QString(), false, -1},
        {"the second input", QStringLiteral("Mic B"), false, 1},
        {"the first input", QStringLiteral("Mic A"), false, 0},
        {"names match exactly", QStringLiteral("mic b"), false, -1},
        {"a device that is gone", QStringLiteral("USB Mic"), false, -1},
        {"list unavailable", QStringLiteral("Mic B"), true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.saved)
            await(prefs.setString(QStringLiteral("audio.inputDeviceName"), *c.saved));
        else
            await(prefs.remove(QStringLiteral("audio.inputDeviceName")));
        // Set anew on each pass, so a listing error can't carry over from one case to the next.
        capture->setListingError(c.listingFails ? std::optional(QStringLiteral("server gone")) : std::nullopt);
        EXPECT_EQ(resolveSavedInputDevice(*capture, prefs), c.expected);
    }

    // The last case left the listing failing, and the check through a real service below needs it
    // to work.
    capture->setListingError(std::nullopt);
    await(prefs.setString(QStringLiteral("audio.inputDeviceName"), QStringLiteral("Mic B")));
    auto s = service();
    await(s->startMonitor());
    // The resolved number has to reach the open call itself, and that must be the first thing
    // asked of the device.
    EXPECT_EQ(capture->calls().first(), QStringLiteral("open(1)"));
    EXPECT_TRUE(logged(QStringLiteral("capture open (deviceID=1)")));
}

TEST_F(Recorder, DescribeCaptureDevicesNamesEachInputAndTheDefault)
{
    struct Case {
        const char* what;
        QList<CaptureDevice> devices;
        std::optional<QString> listingError;
        QString expected;
    };
    // The last two cases both have no devices, yet they must read differently: a list that is
    // empty is not the same as a list that couldn't be had.
    const Case cases[] = {
        {"two inputs", {{QStringLiteral("Mic A"), false, 0}, {QStringLiteral("Mic B"), true, 1}}, std::nullopt,
         QStringLiteral("Mic A; Mic B (default)")},
        {"none", {}, std::nullopt, QStringLiteral("NONE — no capture devices found")},
        {"list unavailable", {}, QStringLiteral("server gone"), QStringLiteral("device list unavailable: server gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture->setDevices(c.devices);
        capture->setListingError(c.listingError);
        EXPECT_EQ(AudioRecorderService::describeCaptureDevices(*capture), c.expected);
    }
}

TEST_F(Recorder, ANonAsciiTargetIsWrittenInTheDetourAndRenamedIntoPlace)
{
    const QString target = home.path() + QStringLiteral("/take é.wav");
    // Worked out before start(), while the clock stands at the time that goes into the name.
    const QString detour = detourFile();
    auto s = service();
    await(s->start(target));
    // The native writer is given the detour path and never sees the é in the target.
    EXPECT_EQ(capture->calls(), (QStringList{QStringLiteral("open(-1)"), QStringLiteral("startCapture"),
                                    QStringLiteral("startRecording(%1)").arg(detour)}));
    EXPECT_TRUE(QFileInfo::exists(detour));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(s->detourPath(), detour);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 1);
    // The mask covers read, write and execute for the group (0x0070) and for others (0x0007). The
    // owner's bits lie outside it and are not checked.
    EXPECT_EQ(int(QFile::permissions(detourFolder()) & 0x0077), 0) << "the detour folder is private";

    settle(s->stop());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(detour));
    EXPECT_EQ(QFileInfo(target).size(), 244) << "the fake's take, moved whole";
    EXPECT_EQ(s->detourPath(), std::nullopt);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 0);
    EXPECT_FALSE(capture->isOpen());

    const QStringList lines = recorderLines();
    QStringList expected{
        QStringLiteral("capture open (deviceID=-1)"),
        QStringLiteral("non-ASCII target, native write detoured via ") + detour,
        QStringLiteral("writer start…"),
        QStringLiteral("recording → ") + detour,
        QStringLiteral("detour file moved into place: ") + target,
    };
    // The lines come out of the log scrubbed, so the expected ones go through the same function
    // before they are compared.
    for (QString& line : expected)
        line = AppLog::scrub(line);
    // The whole list is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(lines, expected);
}

TEST_F(Recorder, AnAsciiTargetIsWrittenDirectly)
{
    // Differs from the name in the test before only by e for é, which shows that the blank alone
    // causes no detour.
    const QString target = home.path() + QStringLiteral("/take e.wav");
    auto s = service();
    await(s->start(target));
    EXPECT_EQ(capture->calls().last(), QStringLiteral("startRecording(%1)").arg(target));
    EXPECT_TRUE(logged(QStringLiteral("recording → ") + target));
    EXPECT_FALSE(QFileInfo::exists(detourFolder())) << "no detour folder is made for plain paths";
    settle(s->stop());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(Recorder, ARefusedWriteIsTriedOnceMoreThroughTheDetour)
{
    struct Case {
        const char* what;
        int refusals;
        bool detourUsable;
        bool succeeds;
        int recordingCalls;
    };
    // recordingCalls counts the attempts to write: one for the target and one for the detour, if
    // there is a detour to try. Two refusals use up both, and no third attempt follows.
    const Case cases[] = {
        {"direct write refused, detour takes it", 1, true, true, 2},
        {"both refused", 2, true, false, 2},
        {"refused with no detour folder", 1, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshCapture();
        // Wake holds belong to the process and not to a service, so they are cleared for the
        // counts of 1 and 0 below to speak of this case alone.
        ScreenWake::resetForTest();
        if (!c.detourUsable) {
            // A temporary folder that is a link is refused, and with it the detour.
            const QString tmp = home.path() + QStringLiteral("/.cache/melvarra/tmp");
            // A link can't be created where something already exists, so the folder goes first.
            // Nothing in this loop takes the link away again, so a case that needs the detour
            // can't come after this one.
            QDir(tmp).removeRecursively();
            QDir().mkpath(home.path() + QStringLiteral("/elsewhere"));
            QDir().mkpath(home.path() + QStringLiteral("/.cache/melvarra"));
            ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere"), tmp));
        }
        capture->refuseNextRecordings(c.refusals, QStringLiteral("disk says no"));
        const QString target = home.path() + QStringLiteral("/%1.wav").arg(c.refusals);
        const QString detour = detourFile();
        const QString detourFailedToo = QStringLiteral("ERROR: detour write failed too: disk says no");
        // The log runs on across the cases, so only the difference from this count belongs to the
        // current one.
        const qsizetype detourFailuresBefore = recorderLines().count(detourFailedToo);
        auto s = service();
        if (c.succeeds) {
            await(s->start(target));
            EXPECT_EQ(s->detourPath(), detour);
            EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 1);
            EXPECT_TRUE(logged(QStringLiteral("direct write refused — recording detoured via ") + detour));
            settle(s->stop());
            EXPECT_TRUE(QFileInfo::exists(target));
            EXPECT_FALSE(QFileInfo::exists(detour));
        } else {
            const RecorderException e = failure(s->start(target));
            EXPECT_EQ(e.message(), kWriteMessage);
            EXPECT_EQ(e.cause(), QStringLiteral("disk says no"));
            EXPECT_TRUE(s->holdsCapture()) << "the device stays held until stop or dispose";
            EXPECT_EQ(s->detourPath(), std::nullopt);
            EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 0);
            // This line appears only when the detour was tried and refused too. Without a usable
            // folder it is never tried, and the direct refusal is the only error.
            EXPECT_EQ(recorderLines().count(detourFailedToo) - detourFailuresBefore, c.refusals == 2 ? 1 : 0);
            settle(s->dispose());
        }
        // Each comparison adds 1 or 0. The fake is new in every case, so the sum holds just this
        // case's attempts.
        int recordingCalls = 0;
        for (const QString& call : capture->calls())
            recordingCalls += call.startsWith(QStringLiteral("startRecording("));
        EXPECT_EQ(recordingCalls, c.recordingCalls);
        EXPECT_TRUE(logged(QStringLiteral("ERROR: startRecording failed for %1: disk says no").arg(target)));
    }
}

TEST_F(Recorder, AMoveIsTriedFiveTimesWithGrowingWaitsAndAStrandedTakeIsKeptFromTheSweep)
{
    // This folder is never created, so every attempt to move the take into it fails.
    const QString folder = home.path() + QStringLiteral("/gone");
    const QString target = folder + QStringLiteral("/take é.wav");
    const QString detour = detourFile();
    auto s = service();
    await(s->start(target));
    // This run's sweep (of a still empty folder) must be over before the files below are aged,
    // or a late worker would sweep them with this run's empty keep list.
    AudioRecorderService::detourSweep().waitForFinished();

    // Waits of 120, 240, 360, 480 and 600 ms: the answer comes at 1800 ms, not before.
    auto stopping = s->stop();
    clock.advance(1799);
    EXPECT_FALSE(stopping.isReady());
    clock.advance(1);
    ASSERT_TRUE(stopping.isReady());
    const RecorderException e = failure(std::move(stopping));
    EXPECT_EQ(e.message(), kMoveMessage + detour);
    EXPECT_TRUE(e.message().endsWith(detour));
    EXPECT_TRUE(e.cause().startsWith(QStringLiteral("copying "))) << e.cause().toStdString();
    EXPECT_TRUE(QFileInfo::exists(detour));
    // A failed move ends stop() before the device is let go. The service still holds it and still
    // names the detour, and dispose() has to do the release.
    EXPECT_EQ(s->detourPath(), detour);
    EXPECT_TRUE(s->holdsCapture());
    EXPECT_TRUE(capture->isOpen());
    // This entry outlives the process. It is what a later run's sweep goes by when it spares the
    // take.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("recorder.keptDetours")), QStringList{detour});
    bool moveLine = false;
    for (const QString& line : recorderLines())
        moveLine = moveLine || line.startsWith(QStringLiteral("ERROR: detour move failed: copying "));
    EXPECT_TRUE(moveLine);
    settle(s->dispose());

    // A week later, in a new run, the first non-ASCII recording sweeps the folder but not the kept take.
    const QString stale = detourFolder() + QStringLiteral("/rec_1.wav");
    // The unnamed QFile creates an empty file and closes it at the end of the statement. It gets
    // the same age as the take, so only the list of kept files tells the two apart.
    QFile(stale).open(QIODevice::WriteOnly);
    // Counted back from the test's clock and not from the machine's, because the ages have to fit
    // the time the recorder sees.
    const QDateTime eightDaysAgo = QDateTime::fromMSecsSinceEpoch(clock.now().millisecondsSinceEpoch()).addDays(-8);
    for (const QString& path : {stale, detour}) {
        QFile f(path);
        // setFileTime needs an open file. ReadWrite leaves the contents alone, where WriteOnly
        // would empty the take.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(eightDaysAgo, QFileDevice::FileModificationTime));
    }
    freshCapture();
    auto next = service();
    await(next->start(home.path() + QStringLiteral("/ß.wav")));
    // The sweep runs on a worker, so the files can be checked only once it has finished.
    AudioRecorderService::detourSweep().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(detour));
    settle(next->stop());
}

TEST_F(Recorder, TheWaitsBetweenMoveAttemptsAre120ThenAnother240ms)
{
    const QString folder = home.path() + QStringLiteral("/later");
    const QString target = folder + QStringLiteral("/take é.wav");
    auto s = service();
    await(s->start(target));
    auto stopping = s->stop();
    // Attempts fall at 0, 120 and 360 ms (120 + 240). The folder appears at 359 ms, after two
    // failures, so the third attempt is the first that can succeed.
    clock.advance(359);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(QFileInfo::exists(target)) << "the third attempt is due at 360 ms";
    clock.advance(1);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(stopping.isReady()) << "then the device is let go, 150 ms later";
    settle(std::move(stopping));
    // Only a stranded take is put on the list. After a move that worked the entry is missing
    // altogether, not empty.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("recorder.keptDetours")), std::nullopt);
}

TEST_F(Recorder, TheStreamMarkDecidesWhetherTheMonitorStreams)
{
    struct Case {
        const char* what;
        std::optional<QString> mark;
        bool streams;
        QString markAfter;
        QString line;
    };
    // Without a mark the stream starts and leaves probe behind. A probe found at the start means
    // that an earlier run got no buffer before it ended, so the mark becomes off and no stream
    // starts. Once off, it stays off.
    const Case cases[] = {
        {"no mark", std::nullopt, true, QStringLiteral("probe"), QStringLiteral("monitor streaming")},
        {"an earlier run died", QStringLiteral("probe"), false, QStringLiteral("off"),
         QStringLiteral("last session died starting the native stream — disabling it on this device "
                        "(recording still works; the live meter goes without)")},
        {"disabled for good", QStringLiteral("off"), false, QStringLiteral("off"),
         QStringLiteral("native stream disabled — it crashed this device")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshCapture();
        // Each case stands for a new run, so what is remembered within a run is cleared too. A
        // probe mark is judged differently when the same run wrote it, as the next test shows.
        NativeStreamScar::resetForTest();
        if (c.mark)
            await(prefs.setString(kScarKey, *c.mark));
        else
            await(prefs.remove(kScarKey));
        auto s = service();
        QList<double> levels;
        QObject::connect(s.get(), &AudioRecorderService::levels, [&](double v) { levels.append(v); });
        await(s->startMonitor());
        EXPECT_TRUE(s->isMonitoring());
        EXPECT_EQ(capture->isStreaming(), c.streams);
        EXPECT_EQ(prefs.getString(kScarKey), c.markAfter);
        EXPECT_TRUE(logged(c.line));

        // Recording works either way; without a stream the meter stays silent.
        await(s->start(home.path() + QStringLiteral("/m.wav")));
        // deliver() answers whether a stream took the buffer, so without one it must be false and
        // no level may follow.
        EXPECT_EQ(capture->deliver(pcm({1000})), c.streams);
        EXPECT_EQ(levels.size(), c.streams ? 1 : 0);
        if (c.streams) {
            EXPECT_FALSE(prefs.contains(kScarKey)) << "the first buffer removes the mark";
        }
        // stop keeps the device while monitoring, with or without a stream.
        await(s->stop());
        EXPECT_TRUE(capture->isOpen());
        settle(s->dispose());
    }
}

TEST_F(Recorder, AMarkThisRunWroteItselfDoesNotDisableTheStream)
{
    auto first = service();
    auto second = service();
    await(first->startMonitor());
    ASSERT_EQ(prefs.getString(kScarKey), QStringLiteral("probe"));
    // No buffer has arrived yet, so the first service's probe is still there. Reading it as the
    // trace of a crash would switch off the meter for a stream that has just started well.
    await(second->startMonitor());
    EXPECT_EQ(prefs.getString(kScarKey), QStringLiteral("probe"));
    EXPECT_TRUE(capture->isStreaming());
}

TEST_F(Recorder, LevelsArePeaksOfSingleBuffersAtMostOnePer50ms)
{
    auto s = service();
    QList<double> levels;
    QObject::connect(s.get(), &AudioRecorderService::levels, [&](double v) { levels.append(v); });
    await(s->startMonitor());

    struct Step {
        qint64 advanceMs;
        QByteArray chunk;
    };
    // The buffers arrive at 0, 49, 50 and 100 ms. The dropped one does not restart the 50 ms, or
    // the buffer at 50 ms would be lost too. A level is the largest magnitude divided by 32768:
    // 16384 gives 0.5, -32768 gives 1.0, and 3277 gives about 0.100006, hence the tolerance below.
    const Step steps[] = {
        {0, pcm({16384, -100})},  // → 0.5
        {49, pcm({32767})},       // dropped: 49 ms after the last level
        {1, pcm({100, -32768})},  // → 1.0
        {50, pcm({3277})},        // → 0.1: this buffer alone, not the loud one before
    };
    for (const Step& step : steps) {
        clock.advance(step.advanceMs);
        ASSERT_TRUE(capture->deliver(step.chunk));
    }
    ASSERT_EQ(levels.size(), 3);
    EXPECT_DOUBLE_EQ(levels[0], 0.5);
    EXPECT_DOUBLE_EQ(levels[1], 1.0);
    EXPECT_NEAR(levels[2], 0.1, 1e-4);
    EXPECT_EQ(s->deliveredSamples(), 6) << "every chunk counts, metered or not";

    await(s->start(home.path() + QStringLiteral("/c.wav")));
    // start() sets the count back to 0, so it measures the new take without what the monitor
    // delivered before.
    EXPECT_EQ(s->deliveredSamples(), 0);
    capture->deliver(pcm({1, 2, 3}));
    EXPECT_EQ(s->deliveredSamples(), 3);
}

TEST_F(Recorder, PushedLevelsAreClampedAndStopAtDispose)
{
    auto s = service();
    QList<double> levels;
    QObject::connect(s.get(), &AudioRecorderService::levels, [&](double v) { levels.append(v); });
    s->pushExternalLevel(1.7);
    s->pushExternalLevel(-0.2);
    s->pushExternalLevel(0.25);
    s->pushExternalLevel(std::nan(""));
    // Values outside 0 to 1 are pulled to the nearer end. NaN needs a rule of its own, since
    // comparisons with it are false and a plain clamp would let it through; it comes out as 0.0.
    EXPECT_EQ(levels, (QList<double>{1.0, 0.0, 0.25, 0.0}));
    await(s->dispose());
    s->pushExternalLevel(0.5);
    EXPECT_EQ(levels.size(), 4);
}

TEST_F(Recorder, StopWhileMeteringKeepsTheDeviceUntilDispose)
{
    auto s = service();
    await(s->startMonitor());
    await(s->start(home.path() + QStringLiteral("/d.wav")));
    await(s->stop());
    EXPECT_TRUE(s->holdsCapture());
    await(s->stopMonitor());
    EXPECT_FALSE(capture->isStreaming());
    EXPECT_TRUE(s->holdsCapture());
    // Far longer than the 150 ms pause. Ending the monitor stops the stream but begins no release,
    // so the device must still be open.
    clock.advance(1000);
    EXPECT_TRUE(capture->isOpen());
    settle(s->dispose());
    EXPECT_FALSE(capture->isOpen());
}

TEST_F(Recorder, EachServiceHoldsTheWakeReasonOnceWhileItRecords)
{
    auto first = service();
    auto second = service();
    await(first->start(home.path() + QStringLiteral("/1.wav")));
    // Starts again without a stop in between. The service already holds the reason, so the total
    // is 2 for two services and not 3.
    await(first->start(home.path() + QStringLiteral("/1b.wav")));
    await(second->start(home.path() + QStringLiteral("/2.wav")));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 2);
    // Completes without moving the clock: the second service still holds the device, so there is
    // no pause to wait for.
    await(first->stop());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 1);
    settle(second->dispose());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 0);
}

TEST_F(Recorder, AServiceDestroyedWithoutDisposeStillLetsGoOfTheDevice)
{
    auto s = service();
    await(s->startMonitor());
    await(s->start(home.path() + QStringLiteral("/e.wav")));
    // A destructor can't await, so the hold, the wake reason and the stream go at once and only
    // the close is left for later. Whatever closes the device 150 ms on must not need the service
    // any more.
    s.reset();
    EXPECT_EQ(AudioRecorderService::holderCount(), 0);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("recording")), 0);
    EXPECT_FALSE(capture->isStreaming());
    clock.advance(150);
    EXPECT_FALSE(capture->isOpen());
}

} // namespace
