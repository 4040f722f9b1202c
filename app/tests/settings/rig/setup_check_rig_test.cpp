// "Check my setup" on the private PulseAudio server of tools/audio-rig: the default input is the
// null sink's monitor, so what is played into the sink is what the self-test hears.

#include "core/app_log.h"
#include "core/preferences.h"
#include "features/settings/recording_diagnostics_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The predicate is asked once more after the loop, so a state reached just at the limit still
// counts. It is called repeatedly and must not change what it tests. If it holds at the start, no
// events are processed.
template<class Pred>
bool waitUntil(Pred pred, int limitMs = 30'000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() doesn't deliver deferred deletes when called outside a running event
        // loop, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

// Runs the page in real time over the Linux capture class; only sharing is faked, and preferences
// stay in memory. Waits therefore depend on elapsed time, not on a clock the test moves.
class SetupCheckRig : public TempHomeTest
{
protected:
    // The rig is prepared once for the suite. Its message is kept and compared in SetUp(), so a
    // rig that can't be used fails every test with the reason, before the test body runs.
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        AudioRecorderService::resetProcessStateForTest();
        window.resize(800, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        new SnackBarHost(&window);
        // A page at the bottom gives popUntilFirst() something to stop at when the tested page is
        // removed.
        navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
        window.show();
    }

    void TearDown() override
    {
        // The tone lasts 8 s and could still be sounding when a short test ends; the next one may
        // need silence.
        if (tone.state() != QProcess::NotRunning) {
            tone.kill();
            tone.waitForFinished();
        }
        navigator->popUntilFirst();
        // A predicate that is never true turns the wait into 200 ms of event handling, in which
        // the popped pages can finish and be deleted before the log and recorder state are reset.
        waitUntil([] { return false; }, 200);
        AppLog::resetForTest();
        AudioRecorderService::resetProcessStateForTest();
    }

    RecordingDiagnosticsScreen* open()
    {
        auto* page = new RecordingDiagnosticsScreen(capture, prefs, sharing, home.dataDir());
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("recordingDiagnostics")));
        return page;
    }

    // A 440 Hz tone into the null sink for the next several seconds.
    void playTone()
    {
        const QString file = home.path() + QStringLiteral("/tone.wav");
        QProcess sox;
        // Without an input file, sox makes 8 s of stereo sine at half volume, long enough to cover
        // the self-test's listening and recording phases.
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                             QStringLiteral("16"), file, QStringLiteral("synth"), QStringLiteral("8"),
                                             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                                             QStringLiteral("0.5")});
        ASSERT_TRUE(sox.waitForFinished(10'000) && sox.exitCode() == 0) << "sox failed";
        tone.start(QStringLiteral("paplay"), {file});
        // Waits only for the player to start, so the sound runs on beside the test.
        ASSERT_TRUE(tone.waitForStarted(5'000));
    }

    QString report(RecordingDiagnosticsScreen* page)
    {
        // The count from before the click tells a new copy from older ones. A time-out is recorded
        // as a failure, and the function still returns something: the last earlier copy, or an
        // empty string when there is none, as last() needs an entry.
        const qsizetype before = sharing->copiedTexts().size();
        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("diagnostics.copyReport")), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return sharing->copiedTexts().size() > before; }));
        return sharing->copiedTexts().isEmpty() ? QString() : sharing->copiedTexts().last();
    }

    static inline std::string s_rigError;
    std::shared_ptr<LinuxMicrophoneRecording> capture = std::make_shared<LinuxMicrophoneRecording>();
    std::shared_ptr<FakeSharing> sharing = std::make_shared<FakeSharing>();
    InMemoryPreferences prefs;
    QProcess tone;
    // Declared after capture, sharing, prefs and tone, so the window and the widgets in it are
    // destroyed first, while those objects still exist.
    QWidget window;
    Navigator* navigator = nullptr;
};

} // namespace

TEST_F(SetupCheckRig, AToneIntoTheSinkIsHeardAndRecordedAndNothingStays)
{
    playTone();
    RecordingDiagnosticsScreen* page = open();
    // Both halves are needed: a page that has not begun yet is not running either, but it has no
    // checks.
    ASSERT_TRUE(waitUntil([&] { return !page->running() && !page->checks().isEmpty(); }));
    const QString text = report(page);
    EXPECT_TRUE(text.contains(QStringLiteral("Monitor of Null Output (default)"))) << text.toStdString();
    // The expected text stops before the number, because the peak measured from real audio isn't
    // exact.
    EXPECT_TRUE(text.contains(QStringLiteral("[ok]   Signal: level detected (peak "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[ok]   Write recording: test file written ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" bytes) — recording works"))) << text.toStdString();
    EXPECT_TRUE(QDir(home.dataDir() + QStringLiteral("/recordings")).entryList(QDir::Files).isEmpty());
}

TEST_F(SetupCheckRig, SilenceFailsTheSignalAndPickingTheMonitorRunsAgain)
{
    RecordingDiagnosticsScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->running() && !page->checks().isEmpty(); }));
    const QString text = report(page);
    EXPECT_TRUE(text.contains(QStringLiteral("[FAIL] Signal: mic opened but SILENT — "))) << text.toStdString();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("diagnostics.fix.silent")), nullptr);

    QWidget* monitor = nullptr;
    // The tile's number depends on the order in which the server lists its devices, so the monitor
    // is found by its label. The loop ends at the first match and tries numbers 0 to 15.
    for (int i = 0; i < 16 && !monitor; ++i) {
        auto* tile = page->findChild<QWidget*>(QStringLiteral("diagnostics.device.%1").arg(i));
        if (tile && tile->findChildren<QLabel*>().size() > 0)
            for (QLabel* label : tile->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("Monitor of Null Output"))
                    monitor = tile;
    }
    ASSERT_NE(monitor, nullptr) << "the monitor is listed";
    QTest::mouseClick(monitor, Qt::LeftButton);
    // The new run must be seen to start first. Otherwise the wait for its end could be met at once
    // by the run that had already finished.
    ASSERT_TRUE(waitUntil([&] { return page->running(); }, 5'000));
    EXPECT_EQ(prefs.getString(QStringLiteral("audio.inputDeviceName")), QStringLiteral("Monitor of Null Output"));
    ASSERT_TRUE(waitUntil([&] { return !page->running(); }));
    EXPECT_TRUE(page->reportHead().contains(QStringLiteral("chosen input: Monitor of Null Output\n")));
}
