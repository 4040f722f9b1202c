/*
 * Drives the recording self-test page with a fake microphone and a manually moved clock, so its
 * timed phases take no real time. A test sets up the fake, opens the page, which starts its run
 * without a click, and uses playThrough() to deliver one chunk of sound and move the clock to the
 * end. Results are then read from the page's checks, the copied report, the log and the named
 * widgets in the window. The fake has to be prepared before open(), because the run begins at
 * once.
 */
#include "settings_fixture.h"

#include "core/app_log.h"
#include "features/settings/recording_diagnostics_screen.h"
#include "kit/ui/navigator.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "support/await.h"
#include "support/other_platform_words.h"

#include <QDir>
#include <QLabel>

#include <cstdint>

namespace {

// PCM16 samples all at level (0 … 1 of full scale).
QByteArray pcmAt(double level)
{
    QByteArray bytes;
    // The cast cuts off the fraction: 0.03 gives 983, while 0.01 gives 327, a hair under one
    // percent when divided back by 32767.
    const auto v = static_cast<std::int16_t>(level * 32767);
    for (int i = 0; i < 441; ++i) {
        // Low byte first: 983 is 0x03D7 and goes in as D7 03. The 441 samples make 882 bytes.
        bytes.append(char(v & 0xff));
        bytes.append(char((v >> 8) & 0xff));
    }
    return bytes;
}

class DiagnosticsTest : public SettingsTest
{
protected:
    DiagnosticsTest() : capture(std::make_shared<FakeMicrophoneRecording>())
    {
        // The base fixture has already built home and world. The recorder service's state and the
        // log are process-wide, so both start afresh for each test.
        AudioRecorderService::resetProcessStateForTest();
        AppLog::init(home.path() + QStringLiteral("/log"));
        capture->setDevices({{QStringLiteral("USB Mic"), false}, {QStringLiteral("Monitor of Null Output"), true}});
    }
    // Runs before the base destructors, so the log is reset while the temporary home still exists.
    ~DiagnosticsTest() override { AppLog::resetForTest(); }

    // The page goes to the navigator, so the returned pointer must not be used once that page is
    // popped.
    RecordingDiagnosticsScreen* open()
    {
        auto* page = new RecordingDiagnosticsScreen(capture, world->prefs, world->sharingFake, world->dataDir);
        push(page, QStringLiteral("recordingDiagnostics"));
        return page;
    }
    // Plays the test through: a chunk at level during the 2 s window, then the 400 ms recording.
    void playThrough(RecordingDiagnosticsScreen* page, std::optional<double> level)
    {
        // The chunk has to arrive while the page is listening, and three listed checks are taken
        // as that point. The running() half lets a run that stopped early through, instead of
        // waiting out the guard in settleUntil().
        settleUntil([&] { return page->checks().size() >= 3 || !page->running(); });
        if (level)
            capture->deliver(pcmAt(*level));
        // Each advance is followed by a settle so that the page can start its next wait before the
        // clock moves again. A single jump could pass before that wait exists.
        world->manualClock.advance(2000);
        settle();
        world->manualClock.advance(400);
        settle();
        world->manualClock.advance(400);
        settleUntil([&] { return !page->running(); });
    }
    QString checkLine(RecordingDiagnosticsScreen* page, const QString& label) const
    {
        for (const DiagnosticCheck& c : page->checks())
            if (c.label == label)
                return (c.ok ? QStringLiteral("ok: ") : QStringLiteral("FAIL: ")) + c.detail;
        // A missing check shows up as a readable mismatch in the expectation instead of needing a
        // null test in the caller.
        return QStringLiteral("<absent>");
    }

    std::shared_ptr<FakeMicrophoneRecording> capture;
};

} // namespace

TEST_F(DiagnosticsTest, ALoudSignalPassesEveryCheckAndLeavesNoTestFile)
{
    RecordingDiagnosticsScreen* page = open();
    // Nothing has moved the clock yet, so the picture shows the page in mid-run.
    saveReview(QStringLiteral("settings-setupcheck-running-classic-light"));
    playThrough(page, 0.03);
    EXPECT_EQ(checkLine(page, QStringLiteral("Microphone permission")), QStringLiteral("ok: granted"));
    EXPECT_EQ(checkLine(page, QStringLiteral("Capture devices")),
        QStringLiteral("ok: ") + AudioRecorderService::describeCaptureDevices(*capture));
    EXPECT_EQ(checkLine(page, QStringLiteral("Signal")), QStringLiteral("ok: level detected (peak 3%)"));
    EXPECT_TRUE(checkLine(page, QStringLiteral("Write recording")).startsWith(QStringLiteral("ok: test file written (")));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("diagnostics.fix.silent")), nullptr);
    // entryList() is also empty when the folder was never made, so this checks only that no file
    // stays behind.
    EXPECT_TRUE(QDir(world->dataDir + QStringLiteral("/recordings")).entryList(QDir::Files).isEmpty());
    saveReview(QStringLiteral("settings-setupcheck-ok-classic-light"));

    click(QStringLiteral("diagnostics.copyReport"));
    // The report is copied some time after the click, and first() needs a non-empty list.
    settleUntil([&] { return !world->sharingFake->copiedTexts().isEmpty(); });
    const QString report = world->sharingFake->copiedTexts().first();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Melvarra recording diagnostics\n")));
    EXPECT_TRUE(report.contains(QStringLiteral(" · linux · ")));
    EXPECT_TRUE(report.contains(QStringLiteral("chosen input: system default\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n[ok]   Signal: level detected (peak 3%)\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("── recent log ──")));
    EXPECT_TRUE(report.contains(QStringLiteral("self-test done: ")));
    EXPECT_EQ(snackText(), QStringLiteral("Report copied — paste it into a message."));
}

TEST_F(DiagnosticsTest, TheSignalThresholdsAndTheSilentCard)
{
    // Three bands: 0.005 fails and shows the card, 0.01 passes but still shows it, 0.03 passes
    // without it.
    const struct {
        double peak;
        bool signalOk;
        bool card;
    } cases[] = {{0.005, false, true}, {0.01, true, true}, {0.03, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        RecordingDiagnosticsScreen* page = open();
        playThrough(page, c.peak);
        EXPECT_EQ(checkLine(page, QStringLiteral("Signal")).startsWith(QStringLiteral("ok")), c.signalOk);
        EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("diagnostics.fix.silent")) != nullptr, c.card);
        // Every text of the page, the common fixes with it, is advice a user here can follow.
        for (const QLabel* label : page->findChildren<QLabel*>())
            EXPECT_EQ(otherPlatformWords(label->text()), QStringList()) << label->text().toStdString();
        if (c.card && c.peak < 0.01)
            saveReview(QStringLiteral("settings-setupcheck-failing-classic-light"));
        // The lookup of the card searches the whole window, so an old page left on the navigator
        // could answer for the next case.
        navigator->pop();
        settle();
    }
}

TEST_F(DiagnosticsTest, AMicrophoneThatWillNotOpenEndsTheList)
{
    capture->failNextOpen(QStringLiteral("device busy"));
    RecordingDiagnosticsScreen* page = open();
    settleUntil([&] { return !page->running(); });
    ASSERT_FALSE(page->checks().isEmpty());
    EXPECT_EQ(page->checks().last().label, QStringLiteral("Open microphone"));
    EXPECT_FALSE(page->checks().last().ok);
    const QString log = await(AppLog::tail());
    // The log may hold several runs; the last summary belongs to this one, and the search starts
    // there so that earlier text can't match.
    const int done = log.lastIndexOf(QStringLiteral("self-test done: "));
    ASSERT_GE(done, 0);
    EXPECT_FALSE(log.mid(done).contains(QStringLiteral("peak=")));
}

TEST_F(DiagnosticsTest, NoDevicesHidesThePickerAndFailsTheList)
{
    capture->setDevices({});
    RecordingDiagnosticsScreen* page = open();
    playThrough(page, std::nullopt);
    EXPECT_TRUE(checkLine(page, QStringLiteral("Capture devices")).startsWith(QStringLiteral("FAIL: NONE")));
    // Asks the window directly because part() records a failure for a missing widget, which is the
    // wanted result here.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("diagnostics.device.default")), nullptr);
}

TEST_F(DiagnosticsTest, PickingAnInputStoresItAndRunsAgain)
{
    // A device is stored first so that picking the default has something to clear; the default
    // reads back as an empty name.
    await(world->prefs.setString(QStringLiteral("audio.inputDeviceName"), QStringLiteral("USB Mic")));
    RecordingDiagnosticsScreen* page = open();
    playThrough(page, 0.03);
    click(QStringLiteral("diagnostics.device.default"));
    EXPECT_EQ(world->prefs.getString(QStringLiteral("audio.inputDeviceName")), QString());
    // The new run can't finish by itself, as it waits for a clock that only playThrough() moves.
    EXPECT_TRUE(page->running());
    playThrough(page, 0.03);
    EXPECT_TRUE(page->reportHead().contains(QStringLiteral("chosen input: system default\n")));
    EXPECT_TRUE(await(AppLog::tail()).contains(QStringLiteral("input device set to \"system default\"")));
}
