// The tuner page driven as a user drives it (suites TunerWidget…, label ui): the real fallback
// engine over the fake capture, or a scripted engine for refusals, lost devices and failures.
#include "core/audio_session.h"
#include "core/screen_wake.h"
#include "features/tuner/screens/cents_lane.h"
#include "features/tuner/screens/string_pad.h"
#include "features/tuner/screens/tuner_pills.h"
#include "features/tuner/screens/tuner_view.h"
#include "features/tuner/screens/tuner_view_parts.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/slider.h"

#include "support/other_platform_words.h"
#include "tuner_page_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// Shorthands for the tests below. Each action settles before it returns, so an expectation can
// follow it directly.
class TunerWidgetScreenTest : public TunerPageTest
{
protected:
    std::unique_ptr<ScriptedTunerEngine> scriptedEngine()
    {
        auto e = std::make_unique<ScriptedTunerEngine>();
        // The flag marks the system's default input, which the device menu shows as "Built-in Mic
        // (default)".
        e->devices = {{QStringLiteral("usb-1"), QStringLiteral("USB Interface"), false},
            {QStringLiteral("built-in"), QStringLiteral("Built-in Mic"), true}};
        return e;
    }
    void show(const TunerReadingData& r)
    {
        scripted->push(r);
        settle();
    }
    QString pillValue(const QString& name)
    {
        auto* pill = find<PillShell>(name);
        // The page has no tuning pill for instruments without tunings, and the marker lets the
        // table test expect exactly that.
        return pill ? pill->value() : QStringLiteral("<none>");
    }
    StringPad* pad(const QString& name) { return find<StringPad>(QStringLiteral("stringPad.") + name); }
    void longPress(QWidget* w)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        // The pad's hold runs on the manual clock, so it has to be advanced while the button is
        // down.
        clock.advance(500);
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
};

} // namespace

// Instrument and tuning fall back separately. An unknown "Lute" becomes Guitar, yet its stored
// "Drop D" is then looked up among Guitar's tunings and found. "Open G" is not one of Bass's
// tunings here, so Bass opens on its first.
TEST_F(TunerWidgetScreenTest, StoredChoicesOpenTheirInstrumentAndTuningOrTheFirstOnes)
{
    const struct {
        const char* instrument;
        const char* tuning;
        const char* shownInstrument;
        const char* shownTuning; // nullptr: no TUNING pill
    } cases[] = {
        {"Lute", "Open Z", "Guitar", "Standard"},
        {"Lute", "Drop D", "Guitar", "Drop D"},
        {"Guitar", "Drop D", "Guitar", "Drop D"},
        {"Bass", "Open G", "Bass", "Standard (4-string)"},
        {"Chromatic", "", "Chromatic", nullptr},
        {"Violin", "", "Violin", nullptr},
        {"Viola", "", "Viola", nullptr},
        {"Cello", "", "Cello", nullptr},
        {"Mandolin", "", "Mandolin", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instrument);
        // Stored before open(), since the page takes its choices from the preferences when it
        // starts.
        await(scope.prefs->setString(QStringLiteral("tuner.instrument"), QString::fromUtf8(c.instrument)));
        await(scope.prefs->setString(QStringLiteral("tuner.tuning"), QString::fromUtf8(c.tuning)));
        open(scriptedEngine());
        EXPECT_EQ(pillValue(QStringLiteral("tunerScreen.instrumentPill")), QString::fromUtf8(c.shownInstrument));
        EXPECT_EQ(pillValue(QStringLiteral("tunerScreen.tuningPill")),
            c.shownTuning ? QString::fromUtf8(c.shownTuning) : QStringLiteral("<none>"));
        close();
    }
}

TEST_F(TunerWidgetScreenTest, StartsOnTheFallbackHearsATuneAndMarksTheString)
{
    await(scope.prefs->setString(QStringLiteral("tuner.a4"), QStringLiteral("loud"))); // wrong type: 440
    // A blank stored id means no particular device: deviceId() is empty and the capture is opened
    // with -1.
    await(scope.prefs->setString(QStringLiteral("tuner.device.stableId"), QString()));
    open();
    EXPECT_EQ(screen->stage(), TunerScreen::Stage::active);
    EXPECT_EQ(screen->deviceId(), std::nullopt);
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1) << capture->calls().join(',').toStdString();
    EXPECT_EQ(pillValue(QStringLiteral("tunerScreen.referencePill")), QStringLiteral("A4 · 440 Hz"));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 1);
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("LISTENING"));

    // 329.63 Hz is E4. The 12 blocks hold 12288 samples, enough for the real detector to settle on
    // the note and report it in tune.
    play(329.63, 12);
    EXPECT_EQ(textOf(QStringLiteral("tunerView.note")), QStringLiteral("E"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.octave")), QStringLiteral("4"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("IN TUNE"));
    // The mark goes by the exact note and not by its name: E4 is ticked while E2, two octaves
    // lower, stays open.
    EXPECT_TRUE(pad(QStringLiteral("E4"))->isTuned());
    EXPECT_FALSE(pad(QStringLiteral("E2"))->isTuned());
    // Many of the blocks can report in tune, but the pulse belongs to the change into that state.
    EXPECT_EQ(haptics->requests(), QStringList{QStringLiteral("medium")}) << "one in-tune edge";
}

TEST_F(TunerWidgetScreenTest, ANoteIsHeldForTwoAndAHalfSecondsWhileTheMeterFollows)
{
    open(scriptedEngine());
    show(noteReading(64, 12.0, TunerSignalState::tracking, 0.5));
    auto* lane = find<CentsLane>(QStringLiteral("tunerView.lane"));
    auto* meter = find<LevelMeter>(QStringLiteral("tunerView.level"));
    // Taken while the level is 0.5, to compare with the meter after a level of 0.01.
    const double loud = meter->fraction();

    // The hold ends at 2500 ms. At 2499 the silent reading leaves note and cents in place, and it
    // does not start the hold anew: one more millisecond and the next silent reading clears them.
    clock.advance(2499);
    show(noteReading(-1, 0, TunerSignalState::silent, 0.01));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.note")), QStringLiteral("E"));
    EXPECT_DOUBLE_EQ(lane->value(), 12.0);
    EXPECT_LT(meter->fraction(), loud) << "the meter follows the live input";

    clock.advance(1);
    show(noteReading(-1, 0, TunerSignalState::silent, 0.01));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.note")), QStringLiteral("—"));
    EXPECT_DOUBLE_EQ(lane->value(), 0.0);
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("LISTENING"));
}

TEST_F(TunerWidgetScreenTest, InTuneTwiceInARowMarksOnceAndChromaticMarksNothing)
{
    open(scriptedEngine());
    // The first reading counts as a change into tune even with no tracking reading before it. The
    // second finds the state already in tune and adds neither a mark nor a pulse.
    show(noteReading(45, 1.0, TunerSignalState::inTune));
    show(noteReading(45, 0.5, TunerSignalState::inTune));
    EXPECT_EQ(screen->tunedStrings(), QSet<QString>{QStringLiteral("A2")});
    EXPECT_EQ(haptics->requests().count(QStringLiteral("medium")), 1);

    click(QStringLiteral("tunerScreen.instrumentPill"));
    choose(QStringLiteral("Chromatic"));
    EXPECT_EQ(find(QStringLiteral("tunerScreen.tuningPill")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("tunerView.chromatic"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("tunerView.chromatic")), QStringLiteral("CHROMATIC · ANY NOTE"));
    // Tracking first, so that the next reading is a fresh change into tune. Without it the empty
    // set could come from the missing change instead of from the chromatic mode.
    show(noteReading(45, 0.0, TunerSignalState::tracking));
    show(noteReading(45, 0.0, TunerSignalState::inTune));
    EXPECT_TRUE(screen->tunedStrings().isEmpty());
}

TEST_F(TunerWidgetScreenTest, KeysMoveAndReleaseTheLockWithinItsBoundsAndRepeatsPassOn)
{
    open(scriptedEngine());
    key(Qt::Key_Up);
    EXPECT_EQ(screen->lockedMidi(), -1) << "no lock, nothing to move";

    // A2 is midi 45, or 110.0 Hz at A4 = 440. The lock has to show in the screen, the pad, the
    // chip and the configuration sent to the engine.
    longPress(pad(QStringLiteral("A2")));
    EXPECT_EQ(screen->lockedMidi(), 45);
    EXPECT_TRUE(pad(QStringLiteral("A2"))->isLocked());
    EXPECT_EQ(textOf(QStringLiteral("tunerView.lockChip")), QStringLiteral("TARGET A2 · 110.0 Hz · ↑↓ MOVE · TAP TO RELEASE"));
    EXPECT_EQ(scripted->configs.back().lockedMidi, 45);
    EXPECT_EQ(haptics->requests().back(), QStringLiteral("selection"));
    EXPECT_EQ(playback->voices().size(), 0u) << "the hold plays no reference";

    key(Qt::Key_Up);
    EXPECT_EQ(screen->lockedMidi(), 46);
    key(Qt::Key_Up, true);
    EXPECT_EQ(screen->lockedMidi(), 46) << "a key repeat is not handled";
    // Two steps down from 46 give 44, which also shows that the ignored repeat left nothing
    // behind.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(screen->lockedMidi(), 44);
    EXPECT_EQ(scripted->configs.back().lockedMidi, 44);

    // The ends hold: 12 and 108.
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Down);
    // From 44 it takes 32 presses to reach 12; the other 8 of the 40 must change nothing.
    EXPECT_EQ(screen->lockedMidi(), 12);
    // From 12 it takes 96 presses to reach 108, and the last 4 push against the upper end.
    for (int i = 0; i < 100; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(screen->lockedMidi(), 108);

    // -1 means no lock, and the engine has to be told as well, or it would go on listening for the
    // old target.
    key(Qt::Key_L);
    EXPECT_EQ(screen->lockedMidi(), -1);
    EXPECT_EQ(scripted->configs.back().lockedMidi, -1);
    EXPECT_FALSE(find(QStringLiteral("tunerView.lockChip"))->isVisible());
}

TEST_F(TunerWidgetScreenTest, HoldingAPadTogglesOrMovesTheLockAndTappingPlaysItsReference)
{
    open(scriptedEngine());
    longPress(pad(QStringLiteral("E2")));
    EXPECT_EQ(screen->lockedMidi(), 40);
    longPress(pad(QStringLiteral("D3")));
    EXPECT_EQ(screen->lockedMidi(), 50) << "another pad moves the lock";
    longPress(pad(QStringLiteral("D3")));
    EXPECT_EQ(screen->lockedMidi(), -1) << "the locked pad again releases it";

    // Sets a lock again, so that the tap on the chip has something to release.
    longPress(pad(QStringLiteral("G3")));
    click(QStringLiteral("tunerView.lockChip"));
    EXPECT_EQ(screen->lockedMidi(), -1) << "a tap on the chip releases";

    click(QStringLiteral("stringPad.A2"));
    (void)QTest::qWaitFor([&] { return !playback->voices().empty(); }, 5000);
    // The tone may start after the click has returned, hence the wait. Exactly one voice also
    // shows that the four holds before it played nothing.
    ASSERT_EQ(playback->voices().size(), 1u);
    EXPECT_EQ(screen->lockedMidi(), -1) << "a tap does not lock";
}

TEST_F(TunerWidgetScreenTest, ChangingInstrumentOrTuningClearsLockMarksAndReadingAndIsStored)
{
    open(scriptedEngine());
    show(noteReading(45, 0.0, TunerSignalState::inTune));
    // Lock, mark and reading are all set before the change; the checks for their absence would
    // otherwise prove nothing.
    longPress(pad(QStringLiteral("E2")));
    ASSERT_FALSE(screen->tunedStrings().isEmpty());

    click(QStringLiteral("tunerScreen.tuningPill"));
    EXPECT_NE(find(QStringLiteral("popupMenu.item.Standard.check")), nullptr) << "the current tuning is ticked";
    choose(QStringLiteral("Drop D"));
    EXPECT_EQ(screen->lockedMidi(), -1);
    EXPECT_TRUE(screen->tunedStrings().isEmpty());
    EXPECT_EQ(screen->reading(), std::nullopt);
    // Drop D lowers the lowest string from E2 to D2, so the new pad shows that the row was
    // rebuilt.
    EXPECT_NE(pad(QStringLiteral("D2")), nullptr);
    EXPECT_EQ(onDisk(QStringLiteral("tuner.tuning"), QStringLiteral("Drop D")).value(QStringLiteral("tuner.tuning")),
        QStringLiteral("Drop D"));

    // Choosing the tuning has cleared the mark and the reading, so they are set again for the
    // change of instrument.
    show(noteReading(45, 0.0, TunerSignalState::inTune));
    click(QStringLiteral("tunerScreen.instrumentPill"));
    choose(QStringLiteral("Bass"));
    EXPECT_TRUE(screen->tunedStrings().isEmpty());
    EXPECT_EQ(screen->reading(), std::nullopt);
    // The engine's search range has to follow the instrument; with the guitar's range it could
    // miss low bass notes.
    EXPECT_EQ(scripted->configs.back().minHz, screen->instrument().minHz);
    // Waits for the tuning and then checks the instrument in the same snapshot, so the instrument
    // must have reached the file no later than the tuning.
    const QJsonObject disk = onDisk(QStringLiteral("tuner.tuning"), QStringLiteral("Standard (4-string)"));
    EXPECT_EQ(disk.value(QStringLiteral("tuner.instrument")), QStringLiteral("Bass"));
    EXPECT_EQ(disk.value(QStringLiteral("tuner.tuning")), QStringLiteral("Standard (4-string)"));
}

TEST_F(TunerWidgetScreenTest, SpacePausesAndResumesOnlyWhileTheTunerShows)
{
    open(scriptedEngine());
    show(noteReading(64, 20.0));
    key(Qt::Key_Space);
    EXPECT_FALSE(screen->isListening());
    EXPECT_EQ(scripted->calls.back(), QStringLiteral("stop"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("PAUSED — SPACE TO RESUME"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.note")), QStringLiteral("—"));
    // Pausing stops the engine but not the wish to keep the screen awake; the hold goes when the
    // page closes.
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 1) << "the hold stays while paused";

    key(Qt::Key_Space);
    EXPECT_TRUE(screen->isListening());
    // Compares the first word alone, since the rest of the record holds the pitch, the lock and
    // the device.
    EXPECT_TRUE(scripted->calls.back().startsWith(QStringLiteral("start")));

    // A message view takes no Space.
    scripted->pushStatus({TunerEngineLifecycle::error, TunerEngineError::deviceUnavailable, 0, false});
    settle();
    ASSERT_EQ(screen->stage(), TunerScreen::Stage::noAudio);
    // The count is taken after the error, so the comparison catches a stop as well as a start.
    const qsizetype calls = scripted->calls.size();
    key(Qt::Key_Space);
    EXPECT_EQ(scripted->calls.size(), calls);
    // isListening() is separate from the stage: it stays true on the message view, because Space
    // was not handled there.
    EXPECT_TRUE(screen->isListening());
}

TEST_F(TunerWidgetScreenTest, AnotherOwnerOfTheAudioSessionPausesTheTuner)
{
    open(scriptedEngine());
    // The claim takes the session from the tuner, which must then stop its engine as if the user
    // had paused it. The callback given here does nothing, since no real metronome runs.
    await(AudioSession::claim(QStringLiteral("metronome"), []() -> QCoro::Task<> { co_return; }));
    settle();
    EXPECT_FALSE(screen->isListening());
    EXPECT_EQ(scripted->calls.back(), QStringLiteral("stop"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("PAUSED — SPACE TO RESUME"));
    // The claim was made by the test, not by the page, so closing the page is not relied on to end
    // it.
    AudioSession::release(QStringLiteral("metronome"));
}

TEST_F(TunerWidgetScreenTest, ChoosingDevicesWritesBothKeysInOrder)
{
    open(scriptedEngine());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("tunerScreen.deviceMenu"))->toolTip().contains(QStringLiteral("Input device — System default")));
    click(QStringLiteral("tunerScreen.deviceMenu"));
    // The two dots are right: the entry for the system default has an empty value between the
    // prefix and ".check".
    EXPECT_NE(find(QStringLiteral("popupMenu.item..check")), nullptr) << "System default is ticked";
    EXPECT_EQ(textOf(QStringLiteral("popupMenu.item.built-in.label")), QStringLiteral("Built-in Mic (default)"));
    choose(QStringLiteral("usb-1"));
    EXPECT_EQ(scripted->calls.back(), QStringLiteral("select usb-1"));
    // Waits for the device name and then checks the id in the same snapshot, so the id has to be
    // in the file by the time the name is.
    QJsonObject disk = onDisk(QStringLiteral("audio.inputDeviceName"), QStringLiteral("USB Interface"));
    EXPECT_EQ(disk.value(QStringLiteral("tuner.device.stableId")), QStringLiteral("usb-1"));
    EXPECT_EQ(disk.value(QStringLiteral("audio.inputDeviceName")), QStringLiteral("USB Interface"));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.deviceLabel")), QStringLiteral("USB Interface"));

    click(QStringLiteral("tunerScreen.deviceMenu"));
    choose(QString());
    EXPECT_EQ(scripted->calls.back(), QStringLiteral("select default"));
    disk = onDisk(QStringLiteral("audio.inputDeviceName"), QString());
    EXPECT_EQ(disk.value(QStringLiteral("tuner.device.stableId")), QString());
    EXPECT_EQ(disk.value(QStringLiteral("audio.inputDeviceName")), QString());

    // A saved input the engine could not find reads as the default.
    await(scope.prefs->setString(QStringLiteral("tuner.device.stableId"), QStringLiteral("gone")));
    close();
    open(scriptedEngine());
    // The last field, true here and false in the other statuses, reports that the saved input was
    // not found and the default is in use.
    scripted->pushStatus({TunerEngineLifecycle::running, TunerEngineError::none, 0, true});
    settle();
    EXPECT_EQ(textOf(QStringLiteral("tunerView.deviceLabel")), QStringLiteral("Default (saved input not found)"));
}

TEST_F(TunerWidgetScreenTest, TheReferenceSliderWritesEachChangeAndResetKeepsTheDialogOpen)
{
    await(scope.prefs->setDouble(QStringLiteral("tuner.a4"), 400.0)); // outside the slider
    open(scriptedEngine());
    // The stored 400 reaches the engine unchanged. The slider's range starts at 415, so its handle
    // stands there while the text still says 400: opening the dialog must not alter the stored
    // value.
    EXPECT_EQ(scripted->configs.front().a4Hz, 400.0) << "used as stored";
    click(QStringLiteral("tunerScreen.referencePill"));
    auto* slider = find<Slider>(QStringLiteral("calibrateDialog.slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 415.0) << "only the slider is clamped";
    EXPECT_EQ(textOf(QStringLiteral("calibrateDialog.value")), QStringLiteral("A4 = 400 Hz"));

    slider->setFocus();
    // End jumps to the slider's maximum, 466. The change must reach the screen, the file, the
    // engine, the dialog's text and the pill without a press on Done.
    QTest::keyClick(slider, Qt::Key_End);
    settle();
    EXPECT_EQ(screen->a4(), 466.0);
    EXPECT_EQ(onDisk(QStringLiteral("tuner.a4"), 466.0).value(QStringLiteral("tuner.a4")).toDouble(), 466.0);
    EXPECT_EQ(scripted->configs.back().a4Hz, 466.0);
    EXPECT_EQ(textOf(QStringLiteral("calibrateDialog.value")), QStringLiteral("A4 = 466 Hz"));
    EXPECT_EQ(pillValue(QStringLiteral("tunerScreen.referencePill")), QStringLiteral("A4 · 466 Hz"));

    click(QStringLiteral("calibrateDialog.reset"));
    EXPECT_EQ(screen->a4(), 440.0);
    EXPECT_EQ(onDisk(QStringLiteral("tuner.a4"), 440.0).value(QStringLiteral("tuner.a4")).toDouble(), 440.0);
    // Asserted, because the click on Done needs the dialog to be there still.
    ASSERT_NE(find(QStringLiteral("calibrateDialog.slider")), nullptr) << "the dialog stays open";
    click(QStringLiteral("calibrateDialog.done"));
    EXPECT_EQ(find(QStringLiteral("calibrateDialog.slider")), nullptr);
}

TEST_F(TunerWidgetScreenTest, RefusalsAndLostInputShowTheirMessages)
{
    {
        auto engine = scriptedEngine();
        engine->permission = false;
        open(std::move(engine));
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::denied);
        EXPECT_TRUE(textOf(QStringLiteral("tunerScreen.message")).startsWith(QStringLiteral("The tuner needs microphone access")));
        // Permission is asked before anything else starts, so after a refusal there is no engine
        // call and no hold on the screen. A start that fails later does leave the hold in place,
        // as checked further down.
        EXPECT_TRUE(scripted->calls.isEmpty()) << "nothing started";
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 0);
        key(Qt::Key_Space);
        EXPECT_TRUE(scripted->calls.isEmpty());
        close();
    }
    // The settings button only where a sound settings program is installed; one that cannot
    // start leaves the page as it was, with no dialog.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "a sound settings program" : "none installed");
        // No program exists at this path, so the button is shown but its launch fails. The setting
        // outlives the loop, hence the reset after it.
        if (installed)
            soundSettings = SoundSettingsProgram{QStringLiteral("/nonexistent/melvarra-sound-settings"), {}};
        auto engine = scriptedEngine();
        engine->startFailure = TunerEngineError::accessDenied;
        open(std::move(engine));
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::privacyBlocked);
        const QString message = textOf(QStringLiteral("tunerScreen.message"));
        EXPECT_EQ(message,
            QStringLiteral("The microphone is blocked or muted. In the desktop's sound settings (PulseAudio or "
                           "PipeWire), unmute the input device and raise its level, then reopen the tuner."));
        EXPECT_EQ(otherPlatformWords(message), QStringList());
        QWidget* action = find(QStringLiteral("tunerScreen.messageAction"));
        EXPECT_EQ(action != nullptr, installed);
        if (action) {
            EXPECT_EQ(textOf(QStringLiteral("tunerScreen.messageAction")), QStringLiteral("Open microphone settings"));
            click(QStringLiteral("tunerScreen.messageAction"));
            EXPECT_EQ(screen->stage(), TunerScreen::Stage::privacyBlocked);
            // A modal dialog would show that the failed launch was reported in a window; the page
            // is expected to stay as it was.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
        EXPECT_TRUE(urls->openedUrls().isEmpty());
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 1) << "held also after a failed start";
        close();
    }
    soundSettings.reset();
    {
        auto engine = scriptedEngine();
        engine->startFailure = TunerEngineError::noDevice;
        open(std::move(engine));
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::noAudio);
        // Choosing a device retries; a failing selection comes back to the message.
        scripted->startFailure.reset();
        // With the start failure removed, the selection alone can fail, so the message must come
        // from the retry and name the chosen device.
        scripted->selectFailure = TunerEngineError::deviceUnavailable;
        click(QStringLiteral("tunerScreen.deviceMenu"));
        choose(QStringLiteral("usb-1"));
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::noAudio);
        EXPECT_EQ(textOf(QStringLiteral("tunerScreen.message")),
            QStringLiteral("No audio from \"USB Interface\". Pick a different input from the microphone button, top right."));
        // The choice is stored although the device could not be opened, so the next opening tries
        // it again.
        EXPECT_EQ(onDisk(QStringLiteral("tuner.device.stableId"), QStringLiteral("usb-1")).value(QStringLiteral("tuner.device.stableId")),
            QStringLiteral("usb-1"));
        close();
    }
    {
        open(scriptedEngine());
        scripted->pushStatus({TunerEngineLifecycle::deviceLost, TunerEngineError::none, 0, false});
        settle();
        // A lost device is treated as passing: the tuner view stays and says it is reconnecting.
        // The error status that follows ends it and leads to the same stage as a blocked start.
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::active);
        EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("INPUT LOST — RECONNECTING"));
        scripted->pushStatus({TunerEngineLifecycle::error, TunerEngineError::accessDenied, 0, false});
        settle();
        EXPECT_EQ(screen->stage(), TunerScreen::Stage::privacyBlocked);
    }
}

TEST_F(TunerWidgetScreenTest, ACaptureThatFailsAtStartShowsNoAudioAndAnotherInputRecovers)
{
    // Set before open(), because the page starts the capture at once. It applies to one open, so
    // the second device can succeed.
    capture->failNextOpen(QStringLiteral("device busy"));
    open();
    EXPECT_EQ(screen->stage(), TunerScreen::Stage::noAudio);
    EXPECT_EQ(textOf(QStringLiteral("tunerScreen.message")),
        QStringLiteral("No audio from \"System default\". Pick a different input from the microphone button, top right."));

    click(QStringLiteral("tunerScreen.deviceMenu"));
    choose(QStringLiteral("legacy:1"));
    // The stage changes as soon as the selection is taken, before the capture streams, so the wait
    // comes before any sound is played.
    EXPECT_EQ(screen->stage(), TunerScreen::Stage::active);
    waitForCaptureStart();
    // "legacy:1" selects the capture device with index 1, where the system default was opened with
    // -1.
    EXPECT_EQ(capture->count(QStringLiteral("open(1)")), 1) << capture->calls().join(',').toStdString();
    play(440.0, 12);
    EXPECT_EQ(textOf(QStringLiteral("tunerView.note")), QStringLiteral("A"));
    EXPECT_EQ(onDisk(QStringLiteral("audio.inputDeviceName"), QStringLiteral("Mic B")).value(QStringLiteral("audio.inputDeviceName")),
        QStringLiteral("Mic B"));
}

TEST_F(TunerWidgetScreenTest, ClosingReleasesTheHoldAndTheSessionAndDisposesTheEngineOnce)
{
    open(scriptedEngine());
    // The fixture's plain pointer would dangle after close(); a QPointer turns null and can be
    // tested.
    QPointer<ScriptedTunerEngine> engine = scripted;
    ASSERT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 1);
    close();
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 0);
    EXPECT_EQ(AudioSession::owner(), std::nullopt);
    EXPECT_TRUE(engine.isNull()) << "the engine is gone once disposed";
}

TEST_F(TunerWidgetScreenTest, ClosingDuringTheStartChangesNothingAfterwards)
{
    // Stops the capture's open halfway, so open() returns with the page still in its checking
    // stage.
    capture->holdOpen();
    open();
    EXPECT_EQ(screen->stage(), TunerScreen::Stage::checking);
    close();
    // The open completes after the page has gone. Settling and moving the clock past the 150 ms
    // close delay gives leftover work the chance to run; it must not take the screen hold or the
    // session again.
    capture->releaseOpen();
    settle();
    clock.advance(1000);
    settle();
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 0);
    EXPECT_EQ(AudioSession::owner(), std::nullopt);
}

TEST_F(TunerWidgetScreenTest, InATallSheetThePageBehavesAsAPage)
{
    auto engine = scriptedEngine();
    // The page is made by hand because open() would push it as a route of its own. show() needs
    // scripted and key() needs screen, so both are set here.
    scripted = engine.get();
    TunerScreenParts parts;
    parts.engine = std::move(engine);
    parts.strobeTicker = [] { return std::make_unique<stagetest::FakeTicker>(); };
    screen = new TunerScreen(scope, std::move(parts));
    BottomSheetOptions options;
    options.height = SheetHeight::fraction(0.94); // as the tool registry opens a tool sheet
    auto sheet = showBottomSheet(navigator, screen, options);
    settle();
    EXPECT_EQ(screen->stage(), TunerScreen::Stage::active);
    // 20 cents above E4 is sharp, so the advice is to tune down.
    show(noteReading(64, 20.0));
    EXPECT_EQ(textOf(QStringLiteral("tunerView.status")), QStringLiteral("TUNE DOWN"));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 1);
    key(Qt::Key_Space);
    EXPECT_FALSE(screen->isListening());
    // Pops the sheet with the page in it. Once the screen is deleted the QPointer is null and
    // TearDown() does not pop again.
    navigator->pop();
    settle();
    // The sheet's task finishes when the sheet is popped; awaiting it earlier would block the
    // test.
    await(std::move(sheet));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("tuner")), 0);
    EXPECT_EQ(AudioSession::owner(), std::nullopt);
}
