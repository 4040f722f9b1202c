/*
 * Drives the studio screen through its widgets and checks what the header, snack bar, mixer and
 * stored demo show for it. Most tests build a demo, open the studio on it, click by object name
 * and wait with runUntil, because loading, file checks and saving finish later than the click that
 * starts them. Preferences, files and layer flags that a test wants seen on opening are set before
 * openStudio; later edits to the demo or state are followed by a rebuild.
 */
#include "studio_host.h"

#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace {

class StudioScreen : public StudioHostTest
{
protected:
    QString buttonText(const QString& name) const
    {
        // The placeholder lets a comparison fail with the name of the missing button instead of
        // ending in a null dereference.
        auto* b = find<QAbstractButton>(name);
        return b ? b->text() : QStringLiteral("<missing %1>").arg(name);
    }
    bool enabled(const QString& name) const
    {
        // A missing widget counts as disabled, so EXPECT_FALSE on this passes for both.
        auto* w = find(name);
        return w && w->isEnabled();
    }
    bool playing() const { return mixer() && mixer()->playing(); }
    // Waits for the preparation to end, not for sound: with no playable layer the mixer is idle
    // afterwards, so callers check playing() themselves.
    void play()
    {
        click(QStringLiteral("studio.play"));
        runUntil([this] { return !mixer()->preparing(); });
    }
    // Answers the tempo prompt with text.
    void enterTempo(const QString& text)
    {
        click(QStringLiteral("studio.tempo"));
        auto* field = find<QLineEdit>(QStringLiteral("promptDialog.field"));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(field, nullptr);
        // Typing replaces the selection; without it the keys would be added to whatever the field
        // already holds.
        field->selectAll();
        QTest::keyClicks(field, text);
        click(QStringLiteral("promptDialog.confirm"));
        runUntil([] { return true; });
    }
};

TEST_F(StudioScreen, AnEmptyDemoInvitesTheFirstLayerAndOffersNoTransport)
{
    loadAll();
    openStudio(addDemo(QStringLiteral("Empty")));
    EXPECT_EQ(text(QStringLiteral("studio.intro.text")),
        QStringLiteral("Lay down the first layer — guitar, a voice, anything. Then record the next layer on top while "
                       "this one plays, and build your demo layer by layer."));
    EXPECT_EQ(buttonText(QStringLiteral("studio.addLayer")), QStringLiteral("Add the first layer"));
    EXPECT_EQ(buttonText(QStringLiteral("studio.tempo")), QStringLiteral("Set BPM"));
    EXPECT_EQ(find(QStringLiteral("studio.exportDemo")), nullptr);
    EXPECT_EQ(find(QStringLiteral("studio.enhanceAll")), nullptr);
    EXPECT_FALSE(enabled(QStringLiteral("studio.play")));
    EXPECT_FALSE(enabled(QStringLiteral("studio.rewind")));
    EXPECT_FALSE(enabled(QStringLiteral("studio.export")));
    // The demo has no BPM of its own, as the chip's wording shows, yet the state still answers
    // with a working tempo of 90.
    EXPECT_EQ(state().tempo(), 90);
}

TEST_F(StudioScreen, TheTempoPromptClampsIntegersAndIgnoresEverythingElse)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Tempo"), {1000});
    openStudio(demo);
    struct Case {
        const char* typed;
        std::optional<qint64> stored;
        const char* chip;
    };
    // The rows share one demo, so the order counts. 0 is raised to 30 and 500, with its spaces
    // dropped, is lowered to 300; the three rows after that show the 300 surviving, and 120 shows
    // that a valid entry still gets through.
    const Case cases[] = {
        {"0", 30, "30 BPM"},
        {" 500 ", 300, "300 BPM"},
        {"abc", 300, "300 BPM"},
        {"", 300, "300 BPM"},
        {"12.5", 300, "300 BPM"},
        {"120", 120, "120 BPM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enterTempo(QString::fromUtf8(c.typed));
        EXPECT_EQ(demo->bpm, c.stored);
        EXPECT_EQ(buttonText(QStringLiteral("studio.tempo")), QString::fromUtf8(c.chip));
    }
    // The store is written asynchronously, so the file is read only after the pending writes have
    // settled. Either spacing after the colon is accepted.
    await(scope.performanceController->settleWrites());
    EXPECT_TRUE(readStore(QStringLiteral("performances.json")).contains("\"bpm\": 120")
        || readStore(QStringLiteral("performances.json")).contains("\"bpm\":120"));
}

TEST_F(StudioScreen, PlayLeavesOutLayersThatAreNotOnThisDevice)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Three"), {1000, 1200, 800});
    // The file has to go before the studio opens, since the check for missing audio runs on
    // opening and is not repeated for a file that merely disappears.
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[1]->fileName);
    openStudio(demo);
    // The check finishes after openStudio returns; Play must wait for it here so that the banner
    // and the snack bar agree on the count.
    ASSERT_TRUE(runUntil([this] { return state().m_missingAudio.size() == 1; }));
    EXPECT_TRUE(text(QStringLiteral("studio.missingBanner.text")).startsWith(QStringLiteral("1 layer was recorded on your other device")));
    play();
    EXPECT_EQ(snackText(), QStringLiteral("1 layer not on this device — playing without it."));
    EXPECT_TRUE(playing());
    ASSERT_EQ(mixer()->entries().size(), 2);
    // The remaining layers keep the demo's order: indexes 0 and 2 become entries 0 and 1.
    EXPECT_EQ(mixer()->entries()[0].id, demo->tracks[0]->id);
    EXPECT_EQ(mixer()->entries()[1].id, demo->tracks[2]->id);
    EXPECT_EQ(buttonText(QStringLiteral("studio.play")), QStringLiteral("Stop"));
}

TEST_F(StudioScreen, TheSpeedChipShowsOnlyWhilePlayingAndCyclesTheRate)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Speed"), {4000}));
    // The chip may be absent or merely hidden while nothing plays; the test accepts either.
    EXPECT_TRUE(find(QStringLiteral("studio.speed")) == nullptr || !find(QStringLiteral("studio.speed"))->isVisible());
    play();
    ASSERT_TRUE(playing());
    ASSERT_NE(find(QStringLiteral("studio.speed")), nullptr);
    EXPECT_EQ(buttonText(QStringLiteral("studio.speed")), QStringLiteral("Speed"));
    click(QStringLiteral("studio.speed"));
    // Waits for both conditions, because the new rate must not leave the mix stopped.
    ASSERT_TRUE(runUntil([this] { return mixer()->rate() == 0.75 && playing(); }));
    advance(100); // the mixer's notifications come on its tick
    EXPECT_EQ(buttonText(QStringLiteral("studio.speed")), QStringLiteral("¾ speed"));
    // The same button stops the mix while it plays.
    click(QStringLiteral("studio.play"));
    ASSERT_TRUE(runUntil([this] { return !playing(); }));
    advance(100);
    EXPECT_TRUE(find(QStringLiteral("studio.speed")) == nullptr || !find(QStringLiteral("studio.speed"))->isVisible());
}

// The chip's row is there before Play: starting and stopping the mix moves nothing below it.
TEST_F(StudioScreen, PlayAndStopLeaveTheTimelineWhereItWas)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Still"), {4000}));
    QWidget* timeline = find(QStringLiteral("timeline"));
    ASSERT_NE(timeline, nullptr);
    // Measured against the window rather than the parent, so a shift caused by any row above the
    // timeline shows up.
    const QPoint was = timeline->mapTo(&window, QPoint(0, 0));
    play();
    ASSERT_TRUE(playing());
    advance(100);
    ASSERT_NE(find(QStringLiteral("studio.speed")), nullptr);
    // Without a visible chip the unchanged position below would prove nothing.
    ASSERT_TRUE(find(QStringLiteral("studio.speed"))->isVisible());
    EXPECT_EQ(timeline->mapTo(&window, QPoint(0, 0)), was) << "playing";
    click(QStringLiteral("studio.play"));
    ASSERT_TRUE(runUntil([this] { return !playing(); }));
    advance(100);
    EXPECT_EQ(timeline->mapTo(&window, QPoint(0, 0)), was) << "stopped";
}

TEST_F(StudioScreen, PlayWithEveryFileMissingSaysSoAndWithEveryLayerMutedDoesNothing)
{
    loadAll();
    // With false the two layers get no audio files, which the missing count of 2 confirms.
    ProjectPtr gone = addDemo(QStringLiteral("Gone"), {1000, 1000}, false);
    openStudio(gone);
    ASSERT_TRUE(runUntil([this] { return state().m_missingAudio.size() == 2; }));
    EXPECT_TRUE(text(QStringLiteral("studio.missingBanner.text")).startsWith(QStringLiteral("2 layers were recorded")));
    play();
    EXPECT_EQ(snackText(),
        QStringLiteral("Nothing to play on this device — these layers’ audio is on your other device (audio doesn’t sync)."));
    EXPECT_FALSE(playing());
    navigator->popUntilFirst();
    settle();
    // The message from the first studio has to be gone, or the empty snackText() expected for the
    // muted demo would read the old one.
    snackBars->hideCurrent();
    advance(1000);

    ProjectPtr muted = addWavDemo(QStringLiteral("Muted"), {1000});
    // Muted before opening. Its file exists, so this is a different case from the missing one: no
    // message, and no entries in the mixer.
    muted->tracks[0]->muted = true;
    openStudio(muted);
    play();
    EXPECT_EQ(snackText(), QString());
    EXPECT_FALSE(playing());
    EXPECT_TRUE(mixer()->entries().isEmpty());
}

TEST_F(StudioScreen, PlayStartsAtTheLoopWhenTheCursorIsOutsideIt)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Loop"), {6000});
    openStudio(demo);
    play();
    ASSERT_TRUE(playing());
    click(QStringLiteral("studio.play"));
    runUntil([this] { return !playing(); });
    ASSERT_TRUE(mixer()->setLoop(std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)));
    // 5000 lies past the loop's end at 4000. The seek itself is accepted as it is; only Play moves
    // the start to 2000.
    studio()->playback().onTimelineSeek(5000);
    EXPECT_EQ(state().m_playheadMs, 5000);
    play();
    ASSERT_TRUE(playing());
    const qint64 at = std::chrono::duration_cast<std::chrono::milliseconds>(mixer()->playhead()).count();
    EXPECT_GE(at, 2000);
    // The 100 ms leave room for playback that has already moved on while play() was waiting.
    EXPECT_LT(at, 2100);
}

TEST_F(StudioScreen, TheMissingAudioCheckRunsOnlyWhenLayerIdsOrFilesChange)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Watch"), {1000, 1000});
    openStudio(demo);
    runUntil([] { return true; });
    EXPECT_TRUE(state().m_missingAudio.isEmpty());
    // The file goes, but the list is the same: the studio does not look again.
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName);
    demo->title = QStringLiteral("Renamed");
    // The rebuild follows a change of title only, so ids and file names match the last check and
    // the deleted file goes unnoticed.
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_TRUE(state().m_missingAudio.isEmpty());
    EXPECT_EQ(find(QStringLiteral("studio.missingBanner")), nullptr);
    // A layer's file name changes: now it does.
    demo->tracks[1]->fileName = QStringLiteral("elsewhere.wav");
    state().rebuild();
    // Two, not one: the new check goes over the whole list and so also finds the first layer's
    // file, deleted earlier.
    ASSERT_TRUE(runUntil([this] { return state().m_missingAudio.size() == 2; }));
    EXPECT_NE(find(QStringLiteral("studio.missingBanner")), nullptr);
}

TEST_F(StudioScreen, EnhanceAllSwitchesEveryLayerAndBack)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Shine"), {1000, 1000});
    // One layer on and one off is the mixed case. The button then still reads "Enhance", and the
    // click turns the rest on instead of flipping each layer.
    demo->tracks[0]->enhance = true;
    openStudio(demo);
    EXPECT_EQ(buttonText(QStringLiteral("studio.enhanceAll")), QStringLiteral("Enhance"));
    click(QStringLiteral("studio.enhanceAll"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("Enhanced every layer to suit its sound."));
    EXPECT_TRUE(demo->tracks[0]->enhance && demo->tracks[1]->enhance);
    EXPECT_EQ(buttonText(QStringLiteral("studio.enhanceAll")), QStringLiteral("Enhanced"));
    click(QStringLiteral("studio.enhanceAll"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("Enhance off for all layers."));
    EXPECT_FALSE(demo->tracks[0]->enhance || demo->tracks[1]->enhance);
}

TEST_F(StudioScreen, NarrowStudiosShowTheCompactHeader)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Narrow"), {1000});
    demo->bpm = 120;
    openStudio(demo);
    EXPECT_EQ(buttonText(QStringLiteral("studio.tempo")), QStringLiteral("120 BPM"));
    // The cast tells the two headers apart: in the wide one these names belong to a Button, in the
    // compact one to another type of widget.
    EXPECT_NE(qobject_cast<Button*>(find(QStringLiteral("studio.play"))), nullptr);
    EXPECT_NE(qobject_cast<Button*>(find(QStringLiteral("studio.enhanceAll"))), nullptr);
    window.resize(380, 720);
    runUntil([] { return true; });
    EXPECT_LT(studio()->width(), DemoStudio::kCompactWidth);
    EXPECT_EQ(buttonText(QStringLiteral("studio.tempo")), QStringLiteral("120"));
    EXPECT_EQ(qobject_cast<Button*>(find(QStringLiteral("studio.play"))), nullptr);
    EXPECT_EQ(qobject_cast<Button*>(find(QStringLiteral("studio.enhanceAll"))), nullptr);
    // The widget is still found under its name, so the null cast above means a different type, not
    // a missing control. The spoken name remains available there.
    EXPECT_EQ(find(QStringLiteral("studio.play"))->accessibleName(), QStringLiteral("Play the mix"));
}

TEST_F(StudioScreen, LeavingWhileATakeRecordsSavesItAndStaysWhileSaving)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Leave"));
    openStudio(demo);
    // Arms a layer directly in the state; the rebuild then brings up the bar with the record
    // button.
    state().m_armedName = QStringLiteral("Guitar");
    state().rebuild();
    runUntil([] { return true; });
    click(QStringLiteral("armedBar.record"));
    ASSERT_TRUE(runUntil([this] { return state().m_recording; }));
    advance(600);
    ASSERT_TRUE(host->transport->value().has_value());
    EXPECT_EQ(host->transport->value()->name, QStringLiteral("Guitar"));
    // The time comes from the test's own clock, so exactly the 600 ms advanced above are expected.
    EXPECT_EQ(host->transport->value()->elapsed, std::chrono::milliseconds(600));
    EXPECT_FALSE(host->transport->value()->reRecording);
    EXPECT_TRUE(static_cast<bool>(host->transport->value()->onStop));

    // While the take is saved, a back does nothing and says nothing.
    std::optional<bool> leaveWhileSaving;
    QString snackWhileSaving;
    // Saving is a passing state that may be over before runUntil returns, so it is caught from
    // inside the change signal.
    QObject::connect(host->transport, &StudioTransport::changed, host, [&] {
        const auto& value = host->transport->value();
        // The last condition asks whether the optional is set, not what it holds: a stored false
        // also keeps this block from running twice.
        if (value && value->saving && !leaveWhileSaving) {
            EXPECT_FALSE(static_cast<bool>(value->onStop));
            // Clears the "Finishing your take" message first, so that snackText() can only show
            // something allowLeave() itself raised.
            snackBars->hideCurrent();
            leaveWhileSaving = studio()->allowLeave();
            snackWhileSaving = snackText();
        }
    });
    // True means the back was handled, not that the page closed: the studio starts saving the take
    // and is still on top afterwards.
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_EQ(snackText(), QStringLiteral("Finishing your take — it’s being saved."));
    ASSERT_TRUE(runUntil([this] { return !state().m_recording && !state().m_saving; }));
    EXPECT_EQ(leaveWhileSaving, false);
    EXPECT_EQ(snackWhileSaving, QString());
    ASSERT_EQ(demo->tracks.size(), 1);
    EXPECT_EQ(demo->tracks[0]->name, QStringLiteral("Guitar"));
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("studioHost"));
    EXPECT_FALSE(host->transport->value().has_value());
    const size_t told = transportLog.size();
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_EQ(transportLog.size(), told) << "none after none tells nobody";
    // With nothing recording or saving any more, the same gesture now leaves the studio.
    EXPECT_TRUE(back());
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("first"));
}

TEST_F(StudioScreen, TheRoutesSyncSettingsAndRecordingOptionsLoadOnOpen)
{
    loadAll();
    // Set before opening, because the route picks the preference keys that are read. The 40 ms
    // stored for the default route is there to show up if the wrong key were used.
    route = QStringLiteral("bluetooth");
    await(scope.prefs->setInt(QStringLiteral("demo.syncCompMs.v2.bluetooth"), 210));
    await(scope.prefs->setBool(QStringLiteral("demo.syncCompCalibrated.v2.bluetooth"), true));
    await(scope.prefs->setInt(QStringLiteral("demo.syncCompMs.v2.default"), 40));
    await(scope.prefs->setBool(QStringLiteral("demo.cleanBleed"), true));
    await(scope.prefs->setDouble(QStringLiteral("demo.clickVolume"), 1.7));
    openStudio(addWavDemo(QStringLiteral("Prefs"), {1000}));
    ASSERT_TRUE(runUntil([this] { return state().m_route == QStringLiteral("bluetooth"); }));
    EXPECT_EQ(state().m_syncCompMs, 210);
    EXPECT_TRUE(state().m_syncCalibrated);
    EXPECT_FALSE(state().m_syncPendingMs.has_value());
    EXPECT_TRUE(state().m_cleanBleed);
    // The stored 1.7 is limited to full volume on loading.
    EXPECT_DOUBLE_EQ(state().m_clickVolume, 1.0);
    // Nothing was stored for this option, so it shows the default.
    EXPECT_FALSE(state().m_countIn);
    EXPECT_EQ(mixer()->mixLatencyUs(), 126'000); // 0.6 × the calibrated 210 ms
}

} // namespace
