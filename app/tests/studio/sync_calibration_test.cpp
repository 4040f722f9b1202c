/*
 * Tests the sync dialog, from the value it shows to the preferences and mixer latency that Done
 * leaves behind. The fixture points the native library lookup at a fake whose script sets the
 * measured lag, so a probe can run without sound hardware. A test may open the dialog with that
 * engine or with the platform's usual test setup, where the probe gets no audio. Done is disabled
 * during a measurement, and its return to enabled is the sign that the probe has ended.
 */
#include "studio_host.h"

#include "../practice_engine/fake_take_library.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "kit/ui/slider.h"
#include "platform/native_library.h"
#include "support/fake_library_script.h"

#include "build_tree.h"

#include <QScrollBar>
#include <QTest>

namespace {

class SyncDialogTest : public StudioHostTest
{
protected:
    SyncDialogTest()
    {
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH));
        // Follows the path override so that availability is judged afresh against the fake; the
        // destructor does the same in the same order for the tests that come next.
        TakeAligner::resetAvailabilityForTest();
        script = &fakeLibraryScript<FakeTakeScript>(FAKE_TAKE_PATH, kFakeTakeScriptExport);
        *script = FakeTakeScript{};
    }
    ~SyncDialogTest() override
    {
        native_library::setPathOverride(QString());
        TakeAligner::resetAvailabilityForTest();
    }
    void open(bool native)
    {
        loadAll();
        StudioPlatform p = platform();
        // Only this branch swaps in the fake engine; otherwise the platform is used as the host
        // made it.
        if (native)
            p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
        openStudio(addWavDemo(QStringLiteral("Sync"), {2000}), p);
        click(QStringLiteral("studio.more"));
        choose(QStringLiteral("sync"));
        runUntil([] { return true; });
        ASSERT_NE(find(QStringLiteral("syncDialog")), nullptr);
    }
    void done()
    {
        click(QStringLiteral("syncDialog.done"));
        runUntil([] { return true; });
    }
    std::optional<qint64> comp() const { return scope.prefs->getInt(QStringLiteral("demo.syncCompMs.v2.default")); }
    std::optional<bool> calibrated() const { return scope.prefs->getBool(QStringLiteral("demo.syncCompCalibrated.v2.default")); }

    FakeTakeScript* script = nullptr;
};

TEST_F(SyncDialogTest, ClosingStoresTheValueShownAndResetLeftAt90IsNotCalibrated)
{
    open(false);
    EXPECT_EQ(text(QStringLiteral("syncDialog.value")), QStringLiteral("90 ms"));
    done();
    EXPECT_EQ(comp(), 90);
    EXPECT_EQ(calibrated(), true) << "Done untouched stores the value as calibrated";

    click(QStringLiteral("studio.more"));
    choose(QStringLiteral("sync"));
    runUntil([] { return true; });
    click(QStringLiteral("syncDialog.reset"));
    // The value is 90 as in the first round; only the reset makes the difference between
    // calibrated and not.
    done();
    EXPECT_EQ(comp(), 90);
    EXPECT_EQ(calibrated(), false);
    EXPECT_FALSE(state().m_syncCalibrated);

    click(QStringLiteral("studio.more"));
    choose(QStringLiteral("sync"));
    runUntil([] { return true; });
    click(QStringLiteral("syncDialog.reset"));
    // One key press is a step of 5 ms. Moving the slider after a reset makes the value count as
    // calibrated again.
    QTest::keyClick(find<Slider>(QStringLiteral("syncDialog.slider")), Qt::Key_Right);
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("syncDialog.value")), QStringLiteral("95 ms"));
    done();
    EXPECT_EQ(comp(), 95);
    EXPECT_EQ(calibrated(), true);
    // 0.6 × 95 ms.
    EXPECT_EQ(mixer()->mixLatencyUs(), 57'000);
}

// Done rebuilds the studio; a studio scrolled down stays where it was, so the next click lands on
// the control the user saw there.
TEST_F(SyncDialogTest, ClosingTheDialogLeavesTheStudioScrolledWhereItWas)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Long"), {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}));
    QScrollBar* bar = host->scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the studio must be taller than the window";
    bar->setValue(bar->maximum());
    runUntil([] { return true; });
    // Read back after the events have run, so the comparison uses the position the bar really
    // settled on.
    const int value = bar->value();
    QWidget* timeline = find(QStringLiteral("timeline"));
    ASSERT_NE(timeline, nullptr);
    const QPoint was = timeline->mapTo(&window, QPoint(0, 0));
    click(QStringLiteral("studio.more"));
    choose(QStringLiteral("sync"));
    runUntil([] { return true; });
    ASSERT_NE(find(QStringLiteral("syncDialog")), nullptr);
    done();
    EXPECT_EQ(comp(), 90);
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(timeline->mapTo(&window, QPoint(0, 0)), was);
}

TEST_F(SyncDialogTest, TheNativeProbeMeasuresAndDoneStoresIt)
{
    // 5292 / 44100 = 0.12 s.
    script->result.lagFrames = 5292; // 120 ms
    script->result.sampleRate = 44100;
    script->result.ok = 1;
    script->result.score = 8;
    open(true);
    click(QStringLiteral("syncDialog.measure"));
    EXPECT_EQ(text(QStringLiteral("syncDialog.message")), QStringLiteral("Listening… keep quiet for 6 seconds."));
    // Done stays shut during the probe, so a half-finished measurement cannot be stored.
    EXPECT_FALSE(find(QStringLiteral("syncDialog.done"))->isEnabled());
    advance(5300);
    runUntil([this] { return find(QStringLiteral("syncDialog.done"))->isEnabled(); });
    // The script gives the same lag for each ping, hence a spread of 0.
    EXPECT_EQ(text(QStringLiteral("syncDialog.message")), QStringLiteral("Measured 120 ms (±0 ms over 6 pings). Saved on Done."));
    EXPECT_EQ(script->lastMaxLagMs, 400);
    // The probe's sound file is removed once the measurement is over.
    EXPECT_FALSE(QFile::exists(QDir(tempFolder).filePath(QStringLiteral("latency_probe.wav"))));
    done();
    EXPECT_EQ(comp(), 120);
    EXPECT_EQ(calibrated(), true);
}

TEST_F(SyncDialogTest, AMicrophoneThatDeliversNothingIsNamed)
{
    open(false);
    click(QStringLiteral("syncDialog.measure"));
    ASSERT_TRUE(runUntil([this] { return find(QStringLiteral("syncDialog.done"))->isEnabled(); }));
    EXPECT_EQ(text(QStringLiteral("syncDialog.message")),
        QStringLiteral("The microphone sent no audio at all — check the mic permission and that no other app is holding it, "
                       "then try again."));
    EXPECT_FALSE(QFile::exists(QDir(tempFolder).filePath(QStringLiteral("latency_probe_capture.wav"))));
    done();
    // A probe without a result leaves the value shown at its starting 90.
    EXPECT_EQ(comp(), 90);
}

TEST_F(SyncDialogTest, AnUnwritableTemporaryFolderIsAProbeWithoutResult)
{
    open(false);
    QDir(tempFolder).removeRecursively();
    QFile blocker(tempFolder);
    // Removing the folder alone would not be enough if the probe created it again; a plain file of
    // that name blocks both the folder and anything inside it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    click(QStringLiteral("syncDialog.measure"));
    ASSERT_TRUE(runUntil([this] { return find(QStringLiteral("syncDialog.done"))->isEnabled(); }));
    EXPECT_EQ(text(QStringLiteral("syncDialog.message")),
        QStringLiteral("Couldn't hear the pings — remove headphones, raise the volume and try again."));
    done();
    // Frees the path again for whatever uses the temporary folder next.
    QFile::remove(tempFolder);
}

} // namespace
