// The metronome page driven as a user drives it (suites MetronomeWidget…, label ui), on the real
// fallback engine over the recording playback engine and on a scripted engine with every
// capability; and its pure rules (tempo text, tap tempo, the engine configuration).
#include "core/audio_session.h"
#include "core/screen_wake.h"
#include "features/metronome/screens/beat_displays.h"
#include "features/metronome/screens/metronome_controls.h"
#include "features/metronome/screens/metronome_settings.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_field.h"

#include "features/metronome/native_metronome_engine.h"
#include "platform/native_library.h"

#include "build_tree.h"
#include "fake_metronome_library.h"
#include "metronome_page_fixture.h"
#include "support/fake_library_script.h"
#include "support/console_capture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

namespace {

// Adds the steps that many page tests share: typing a tempo into its dialog, asking whether a drop
// pill is there, and reading a tooltip.
class MetronomeWidgetScreenTest : public MetronomePageTest
{
protected:
    void typeTempo(const QString& text)
    {
        click(QStringLiteral("metronomeScreen.tempo"));
        auto* field = find<QLineEdit>(QStringLiteral("tempoDialog.field"));
        ASSERT_NE(field, nullptr);
        // The dialog opens with the current tempo in its field, so it is emptied first; with an
        // empty text the dialog is confirmed with nothing in it.
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
        click(QStringLiteral("tempoDialog.set"));
    }
    bool pillShown(const QString& caption) { return find(QStringLiteral("dropPill.") + caption) != nullptr; }
    // Dereferences the widget without a check, so the control must exist.
    QString tooltip(const QString& name) { return find(name)->toolTip(); }
};

} // namespace

TEST(MetronomeWidgetRules, TempoTextNamesAndSteps)
{
    using namespace metronome_text;
    // Unlike a preset name, the tempo text drops a zero decimal.
    EXPECT_EQ(bpmText(120.0), QStringLiteral("120"));
    EXPECT_EQ(bpmText(89.5), QStringLiteral("89.5"));
    EXPECT_DOUBLE_EQ(steppedBpm(120.05), 120.1) << "halves away from zero";
    // Steps are also kept within 10 to 400 BPM.
    EXPECT_DOUBLE_EQ(steppedBpm(5), 10);
    EXPECT_DOUBLE_EQ(steppedBpm(1000), 400);
    // A name begins exactly at its lower limit: 59.9 is still Largo and 60 already Larghetto,
    // 199.9 is Presto and 200 Prestissimo.
    const struct {
        double bpm;
        const char* name;
    } names[] = {{59.9, "Largo"}, {60, "Larghetto"}, {100, "Andante"}, {119.9, "Moderato"}, {199.9, "Presto"}, {200, "Prestissimo"}};
    for (const auto& n : names)
        EXPECT_EQ(tempoName(n.bpm), QString::fromLatin1(n.name)) << n.bpm;
    // A comma serves as a decimal point. Text that is not one number, or is empty, gives no tempo
    // rather than a guess.
    EXPECT_EQ(parseTypedBpm(QStringLiteral("89,5")), 89.5);
    EXPECT_EQ(parseTypedBpm(QStringLiteral("12.5.1")), std::nullopt);
    EXPECT_EQ(parseTypedBpm(QString()), std::nullopt);
}

TEST(MetronomeWidgetRules, TapTempoTakesTheMedianNeighbourhoodOfTheLastSixTaps)
{
    // One tap has no interval and gives no tempo. Two taps 500 ms apart give 60000 / 500 = 120.
    // The gap of 2500 ms is too long for the series, so the third tap counts as a first one again.
    TapTempo taps;
    EXPECT_EQ(taps.tap(1000), std::nullopt);
    EXPECT_DOUBLE_EQ(*taps.tap(1500), 120.0);
    EXPECT_EQ(taps.tap(4000), std::nullopt) << "2.5 s later a new series begins";

    TapTempo uneven;
    qint64 t = 0;
    std::optional<double> bpm;
    // The values are intervals, with 0 for the first tap, so the five taps fall at 0, 500, 1010,
    // 1510 and 2410 ms. The 900 ms lie too far from the median, and the mean of the other three is
    // 503.3 ms, or 119.2 BPM.
    for (qint64 interval : {0, 500, 510, 500, 900}) {
        t += interval;
        bpm = uneven.tap(t);
    }
    ASSERT_TRUE(bpm);
    EXPECT_NEAR(*bpm, 60000.0 / ((500 + 510 + 500) / 3.0), 1e-9) << "the 900 ms interval is left out";
    EXPECT_EQ(metronome_text::bpmText(metronome_text::steppedBpm(*bpm)), QStringLiteral("119.2"));

    // Seven taps: the first drops out, so a slow first interval no longer counts.
    TapTempo seven;
    t = 0;
    for (qint64 interval : {0, 1000, 400, 400, 400, 400, 400}) {
        t += interval;
        bpm = seven.tap(t);
    }
    // The last six taps are 400 ms apart, and 60000 / 400 = 150.
    EXPECT_DOUBLE_EQ(*bpm, 150.0);
}

TEST(MetronomeWidgetRules, EngineConfigurationFromTheSettings)
{
    // Dotted 6/8 groups three eighths into one pulse. The page's levels 0, 1 and 2 reach the
    // engine as 0, 2 and 4, so the silent third beat stays 0.
    MetronomeSettings s;
    s.beats = 6;
    s.den = 8;
    s.dotted = true;
    s.levels = {2, 1, 0, 1, 1, 1};
    s.sub = 3;
    s.swing = 0.66;
    s.sound = ClickSound::cowbell;
    s.gapPlay = 3;
    s.gapMute = 1;
    MetronomeEngineConfig c = s.engineConfig();
    EXPECT_EQ(c.pulseGroup, 3);
    EXPECT_EQ(c.swing, 0.5) << "odd subdivisions play straight";
    EXPECT_EQ(c.beatLevels, (QList<int>{4, 2, 0, 2, 2, 2}));
    EXPECT_EQ(c.soundIndex, 4);
    EXPECT_EQ(c.gapPlayBars, 0) << "the gap trainer is off";
    // The same settings with the gap trainer on, an even subdivision and no dot: the stored gap
    // bars and the swing of 0.66 now come through, and the pulse is a single beat again.
    s.gapOn = true;
    s.sub = 2;
    s.dotted = false;
    c = s.engineConfig();
    EXPECT_EQ(c.gapPlayBars, 3);
    EXPECT_EQ(c.gapMuteBars, 1);
    EXPECT_EQ(c.swing, 0.66);
    EXPECT_EQ(c.pulseGroup, 1);
}

TEST_F(MetronomeWidgetScreenTest, TypedTempoIsRoundedClampedOrIgnored)
{
    open();
    // The cases build on each other. 1000 is brought down to 400 and 0 up to 10; the two that
    // cannot be read, 12.5.1 and the empty text, then leave that 10 in place.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"89,5", "89.5"}, {"1000", "400"}, {"0", "10"}, {"12.5.1", "10"}, {"", "10"}};
    for (const auto& c : cases) {
        typeTempo(QString::fromUtf8(c.typed));
        EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(find(QStringLiteral("tempoDialog.field")), nullptr) << "the dialog closed";
    }
    // The comma operator makes the click open the dialog before the field is looked up. The field
    // is not emptied this time: it holds 10, and of "ab-1" just the 1 is accepted behind it, which
    // gives 101.
    auto* field = (click(QStringLiteral("metronomeScreen.tempo")), find<QLineEdit>(QStringLiteral("tempoDialog.field")));
    QTest::keyClicks(field, QStringLiteral("ab-1"));
    EXPECT_EQ(field->text(), QStringLiteral("101")) << "only digits, points and commas get in";
    click(QStringLiteral("tempoDialog.cancel"));
    // Cancel discards the 101 in the field.
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("10"));
}

TEST_F(MetronomeWidgetScreenTest, KeysStepTheTempoAndSpaceAndTActOnlyOnAFirstPress)
{
    // The page opens at 100 BPM, as nothing is stored, so one press and two repeats of Up end at
    // 103.
    ScriptedMetronomeEngine* engine = openScripted();
    key(Qt::Key_Up);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("101"));
    key(Qt::Key_Up, Qt::NoModifier, true);
    key(Qt::Key_Up, Qt::NoModifier, true);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("103")) << "held keys keep stepping";
    screen->setBpm(120);
    // Shift turns the step of 1 into the fine step of 0.1, and the change is passed on to the
    // engine.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("120.1"));
    EXPECT_EQ(engine->calls.back(), QStringLiteral("tempo 120.1"));
    // Page Down takes off 10 BPM: 15 would become 5 and stops at the lower bound of 10. Page Up
    // then gives 20, the tempo the engine is started with below.
    screen->setBpm(15);
    key(Qt::Key_PageDown);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("10"));
    key(Qt::Key_PageUp);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("20"));

    key(Qt::Key_Space);
    // Repeats come while the key is held. If they toggled as well, the engine would be stopped and
    // started again, and the start would be counted twice.
    key(Qt::Key_Space, Qt::NoModifier, true);
    key(Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_TRUE(screen->isRunning()) << "a held Space toggles once";
    EXPECT_EQ(engine->calls.count(QStringLiteral("start 20 default")), 1);
    key(Qt::Key_Space);
    EXPECT_FALSE(screen->isRunning());
    // Stopping also gives up the audio session, so another tool can take it without a claim
    // against the metronome.
    EXPECT_EQ(AudioSession::owner(), std::nullopt);

    clock.advance(1000);
    key(Qt::Key_T);
    // The taps are timed by the manual clock: 500 ms between them make 60000 / 500 = 120 BPM, in
    // place of the 20 set before.
    clock.advance(500);
    key(Qt::Key_T);
    clock.advance(500);
    key(Qt::Key_T, Qt::NoModifier, true);
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("120")) << "a held T taps once";
    // 120 is where Allegro begins; 119.9 is still Moderato.
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempoName")), QStringLiteral("ALLEGRO · BPM · TAP TO TYPE"));
}

TEST_F(MetronomeWidgetScreenTest, StoredTempoOpensClampedAndClosingStoresItRoundedOnce)
{
    // A stored tempo outside the range is brought into it on reading, so the page and its header
    // pill both show 400.
    await(scope.prefs->setInt(QStringLiteral("metronome.bpm"), 500));
    open();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("400"));
    EXPECT_EQ(find<ToolHeaderPill>(QStringLiteral("metronomeScreen.headerPill"))->text(), QStringLiteral("400 BPM · 4/4"));
    // The page works in tenths but stores a whole number, so a half rounds up: 89.5 is stored as
    // 90, while 89.4 becomes 89.
    const struct {
        double bpm;
        int stored;
    } cases[] = {{89.5, 90}, {89.4, 89}};
    for (const auto& c : cases) {
        screen->setBpm(c.bpm);
        close();
        // The expected value is also the one onDisk() waits for, because the write started by
        // closing may reach the file a little later.
        EXPECT_EQ(onDisk(QStringLiteral("metronome.bpm"), c.stored).value(QStringLiteral("metronome.bpm")).toInt(), c.stored);
        // Closing has deleted the page, so the next round needs a new one to set its tempo on.
        open();
    }
    close();
    // Text where a number belongs is treated like no stored tempo, and the page starts at its
    // default of 100.
    await(scope.prefs->setString(QStringLiteral("metronome.bpm"), QStringLiteral("fast")));
    open();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("100")) << "a wrong type reads as none";
}

TEST_F(MetronomeWidgetScreenTest, TheFallbackHidesTheOptionalControls)
{
    // The fallback engine lacks the capabilities behind these controls, and the page leaves such a
    // control out. The fine step by holding is missing as well, which is why the tooltip does not
    // mention it.
    open();
    EXPECT_EQ(find(QStringLiteral("metronomeScreen.outputButton")), nullptr);
    for (const char* caption : {"SWING", "COUNT-IN", "POLY", "RANDOM MUTE"})
        EXPECT_FALSE(pillShown(QString::fromLatin1(caption))) << caption;
    for (const char* caption : {"TIME", "SUBDIVISION", "SOUND", "VISUAL"})
        EXPECT_TRUE(pillShown(QString::fromLatin1(caption))) << caption;
    EXPECT_TRUE(tooltip(QStringLiteral("metronomeScreen.minus")).contains(QStringLiteral("-1")));
    EXPECT_FALSE(tooltip(QStringLiteral("metronomeScreen.minus")).contains(QStringLiteral("hold")));
    EXPECT_FALSE(find<RoundIcon>(QStringLiteral("metronomeScreen.plus"))->hasLongPress());

    close();
    openScripted();
    EXPECT_NE(find(QStringLiteral("metronomeScreen.outputButton")), nullptr);
    EXPECT_TRUE(tooltip(QStringLiteral("metronomeScreen.minus")).contains(QStringLiteral("-1 · hold for -0.1")));
    EXPECT_TRUE(tooltip(QStringLiteral("metronomeScreen.plus")).contains(QStringLiteral("+1 · hold for +0.1")));
    // SWING stays hidden even though the engine can swing: the page opens with one click to the
    // beat, and there is no second click to delay. It appears once eighths are chosen.
    for (const char* caption : {"SWING", "COUNT-IN", "POLY", "RANDOM MUTE"})
        EXPECT_EQ(pillShown(QString::fromLatin1(caption)), QLatin1String(caption) != QLatin1String("SWING")) << caption;
    auto* plus = find<QWidget>(QStringLiteral("metronomeScreen.plus"));
    // A long press is measured by the manual clock, so 500 ms pass between press and release
    // without waiting. It adds 0.1 to the opening tempo of 100 instead of the 1 a click adds.
    QTest::mousePress(plus, Qt::LeftButton, {}, plus->rect().center());
    clock.advance(500);
    QTest::mouseRelease(plus, Qt::LeftButton, {}, plus->rect().center());
    settle();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("100.1")) << "the fine step";
}

TEST_F(MetronomeWidgetScreenTest, SnapshotsDriveTheDialAndRebuildOnlyOnAChange)
{
    ScriptedMetronomeEngine* engine = openScripted();
    click(QStringLiteral("metronomeScreen.play"));
    ASSERT_TRUE(screen->isRunning());
    // The first snapshot after the start changes the page, so it is pushed and settled before the
    // rebuilds are counted.
    engine->push(beatAt(0, 0));
    settle();
    const int rebuilds = screen->rebuildCount();
    // Five snapshots of the same beat. Neither the moving phase nor a tempo off by 0.03 BPM may
    // cause a rebuild, or the page would rebuild with nearly each snapshot of the engine.
    for (int i = 0; i < 5; ++i) {
        MetronomeSnapshotData same = beatAt(0, 0, 120.03);
        same.phase = 0.1 * i;
        engine->push(same);
    }
    settle();
    EXPECT_EQ(screen->rebuildCount(), rebuilds) << "nothing changed but the phase";
    // The next beat is a visible change and costs exactly one rebuild, which also lights its pip.
    engine->push(beatAt(0, 1));
    settle();
    EXPECT_EQ(screen->rebuildCount(), rebuilds + 1);
    EXPECT_TRUE(find<BeatPip>(QStringLiteral("beatPip.1"))->isLit());
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.status")), QStringLiteral("tap a dot · accent → click → silent"));

    // The status line follows the snapshot: first the count-in before the bars, then a muted bar,
    // each in place of the hint about the dots.
    engine->push(beatAt(-1, 2, 120, false, MetronomeSignal::countIn));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.status")), QStringLiteral("COUNT-IN…"));
    engine->push(beatAt(2, 0, 120, true));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.status")), QStringLiteral("silent bars — keep the time"));

    // The tuner takes the audio: the engine stops and the next snapshot says so.
    await(AudioSession::claim(QStringLiteral("tuner"), []() -> QCoro::Task<> { co_return; }));
    // Losing the session reaches the engine as a plain stop, without a click on the page.
    EXPECT_EQ(engine->calls.back(), QStringLiteral("stop"));
    engine->push(beatAt(0, 0, 120, false, MetronomeSignal::stopped));
    settle();
    // The page has taken the stop from the snapshot, so the button offers to play again.
    EXPECT_FALSE(screen->isRunning());
    EXPECT_EQ(find<PlayButton>(QStringLiteral("metronomeScreen.play"))->glyph(), QStringLiteral("play_arrow"));
    AudioSession::release(QStringLiteral("tuner"));
}

TEST_F(MetronomeWidgetScreenTest, WhileTheTrainerRampsTheNumberShowsTheEnginesTempo)
{
    ScriptedMetronomeEngine* engine = openScripted();
    screen->setBpm(100);
    click(QStringLiteral("tempoTrainer"));
    ASSERT_TRUE(screen->settings().trainerOn);
    click(QStringLiteral("metronomeScreen.play"));
    // The tempo trainer reaches the engine as a ladder ramp in the configuration given at the
    // start.
    EXPECT_EQ(engine->configs.back().ramp, MetronomeRamp::ladder);
    // The engine has climbed from 100 to 104.5 by itself. The number follows the engine, while the
    // slider stays on the tempo the user set, where the ramp began.
    engine->push(beatAt(3, 0, 104.5));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("104.5"));
    EXPECT_DOUBLE_EQ(find<Slider>(QStringLiteral("metronomeScreen.slider"))->value(), 100.0);
}

TEST_F(MetronomeWidgetScreenTest, TheOutputMenuListsWhatTheLastOpeningFoundAndStoresTheChoice)
{
    ScriptedMetronomeEngine* engine = openScripted();
    // The menu opens at once with what is known, and the devices found during this opening appear
    // in the next one. The first time it therefore has just the entry with no device id.
    click(QStringLiteral("metronomeScreen.outputButton"));
    EXPECT_NE(find(QStringLiteral("popupMenu.item.")), nullptr);
    EXPECT_EQ(find(QStringLiteral("popupMenu.item.out-1")), nullptr) << "nothing listed before the first opening";
    // Closes the menu without a choice, so that the second opening can show the listed devices.
    navigator->pop();
    settle();
    click(QStringLiteral("metronomeScreen.outputButton"));
    // out-2 is the device marked as the default in openScripted(), and the menu adds that to its
    // name.
    EXPECT_EQ(textOf(QStringLiteral("popupMenu.item.out-2.label")), QStringLiteral("Built-in Output (default)"));
    // The choice goes to the engine at once, is stored, and is used again as the output of the
    // next start.
    choose(QStringLiteral("out-1"));
    EXPECT_EQ(engine->calls.back(), QStringLiteral("select out-1"));
    EXPECT_EQ(onDisk(QStringLiteral("metronome.output"), QStringLiteral("out-1")).value(QStringLiteral("metronome.output")),
        QStringLiteral("out-1"));
    click(QStringLiteral("metronomeScreen.play"));
    EXPECT_EQ(engine->calls.back(), QStringLiteral("start 100 out-1"));

    click(QStringLiteral("metronomeScreen.outputButton"));
    // Goes back to the entry with no device id. The reopened page then has no output chosen, so
    // the choice of out-1 does not return.
    choose(QString());
    EXPECT_EQ(onDisk(QStringLiteral("metronome.output"), QString()).value(QStringLiteral("metronome.output")), QString());
    close();
    openScripted();
    EXPECT_EQ(screen->outputId(), std::nullopt);
}

TEST_F(MetronomeWidgetScreenTest, MeterSubdivisionAndLevelsShapeWhatTheEnginePlays)
{
    ScriptedMetronomeEngine* engine = openScripted();
    click(QStringLiteral("metronomeScreen.play"));
    // Choosing 6/8 also switches to the dotted beat and gives the three added beats plain clicks.
    // The engine then counts three eighths to a pulse.
    pick(QStringLiteral("TIME"), QStringLiteral("6/8"));
    EXPECT_TRUE(screen->settings().dotted);
    EXPECT_EQ(screen->settings().levels, (QList<int>{2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(textOf(QStringLiteral("dropPill.BPM COUNTS")), QStringLiteral("♩."));
    EXPECT_EQ(engine->configs.back().pulseGroup, 3);
    // Seven eighths do not divide into groups of three, so the tempo counts single eighths again.
    pick(QStringLiteral("TIME"), QStringLiteral("7/8"));
    EXPECT_EQ(textOf(QStringLiteral("dropPill.BPM COUNTS")), QStringLiteral("♪"));
    click(QStringLiteral("beatPip.1"));
    EXPECT_EQ(screen->settings().levels.at(1), 0) << "click → silent";
    // Going from seven beats to three keeps the levels of the beats that remain, including the one
    // just silenced: 2, 0, 1. In a quarter meter there is no choice of what the tempo counts, so
    // that pill goes.
    pick(QStringLiteral("TIME"), QStringLiteral("3/4"));
    EXPECT_FALSE(pillShown(QStringLiteral("BPM COUNTS")));
    EXPECT_EQ(screen->settings().levels, (QList<int>{2, 0, 1}));

    // Three clicks go once round the cycle and end where they began.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("beatPip.0"));
    EXPECT_EQ(screen->settings().levels.at(0), 2) << "accent → click → silent → accent";
    EXPECT_EQ(engine->configs.back().beatLevels, (QList<int>{4, 0, 2}));

    // Eighths have a second click to the beat, so SWING becomes available and its 0.66 reaches the
    // engine. Triplets take the pill away again, but the chosen value stays in the settings.
    pick(QStringLiteral("SUBDIVISION"), QStringLiteral("♫  eighth"));
    pick(QStringLiteral("SWING"), QStringLiteral("Classic (66%)"));
    EXPECT_EQ(engine->configs.back().swing, 0.66);
    pick(QStringLiteral("SUBDIVISION"), QStringLiteral("♩₃  triplet"));
    EXPECT_FALSE(pillShown(QStringLiteral("SWING")));
    EXPECT_EQ(engine->configs.back().swing, 0.5) << "a stored 0.66 plays straight";

    // Counted before two choices that must not send a configuration to the engine that is playing.
    const qsizetype configs = engine->configs.size();
    pick(QStringLiteral("COUNT-IN"), QStringLiteral("2 bars"));
    pick(QStringLiteral("VISUAL"), QStringLiteral("Flash"));
    EXPECT_EQ(engine->configs.size(), configs) << "count-in and visual leave the running engine alone";
    EXPECT_EQ(textOf(QStringLiteral("dropPill.COUNT-IN")), QStringLiteral("2 bars"));
    pick(QStringLiteral("POLY"), QStringLiteral("3 over the bar"));
    // The pill shows the chosen three against the beats of the bar, which are also three in 3/4.
    EXPECT_EQ(textOf(QStringLiteral("dropPill.POLY")), QStringLiteral("3:3"));
    pick(QStringLiteral("RANDOM MUTE"), QStringLiteral("25% of beats"));
    EXPECT_EQ(textOf(QStringLiteral("dropPill.RANDOM MUTE")), QStringLiteral("25%"));
    pick(QStringLiteral("SOUND"), QStringLiteral("Cowbell"));
    EXPECT_EQ(engine->configs.back().soundIndex, 4);
}

TEST_F(MetronomeWidgetScreenTest, TrainerStepsStopAtTheirBoundsAndTheTargetAppliesOnRelease)
{
    ScriptedMetronomeEngine* engine = openScripted();
    click(QStringLiteral("tempoTrainer"));
    click(QStringLiteral("gapTrainer"));
    // The subtitles are made from the current settings, here still the defaults of the two
    // trainers.
    EXPECT_EQ(screen->findChild<SwitchRow*>(QStringLiteral("tempoTrainer"))->subtitle(),
        QStringLiteral("+4 BPM every 4 bars, up to 160"));
    EXPECT_EQ(screen->findChild<SwitchRow*>(QStringLiteral("gapTrainer"))->subtitle(),
        QStringLiteral("Play 4 bars, then 2 silent — hold the tempo yourself."));
    // Each row names the two buttons, the setting they change as a pointer to member, and the
    // bounds it must stop at.
    const struct {
        const char* minus;
        const char* plus;
        int MetronomeSettings::*field;
        int low;
        int high;
    } steppers[] = {
        {"tempoTrainer.stepMinus", "tempoTrainer.stepPlus", &MetronomeSettings::trainerStep, 1, 20},
        {"tempoTrainer.everyMinus", "tempoTrainer.everyPlus", &MetronomeSettings::trainerBars, 1, 16},
        {"gapTrainer.playMinus", "gapTrainer.playPlus", &MetronomeSettings::gapPlay, 1, 16},
        {"gapTrainer.muteMinus", "gapTrainer.mutePlus", &MetronomeSettings::gapMute, 1, 8},
    };
    // Thirty clicks are more than the widest range needs, 19 steps from 1 to 20, so a stepper
    // reaches its end from whatever value it has. At the bound the button is disabled and the
    // extra clicks do nothing.
    for (const auto& s : steppers) {
        for (int i = 0; i < 30; ++i)
            click(QString::fromLatin1(s.plus));
        EXPECT_EQ(screen->settings().*s.field, s.high) << s.plus;
        EXPECT_FALSE(find(QString::fromLatin1(s.plus))->isEnabled());
        for (int i = 0; i < 30; ++i)
            click(QString::fromLatin1(s.minus));
        EXPECT_EQ(screen->settings().*s.field, s.low) << s.minus;
        EXPECT_FALSE(find(QString::fromLatin1(s.minus))->isEnabled());
    }
    // With both counts at 1 the text changes to the singular "bar".
    EXPECT_EQ(screen->findChild<SwitchRow*>(QStringLiteral("gapTrainer"))->subtitle(),
        QStringLiteral("Play 1 bar, then 1 silent — hold the tempo yourself."));

    click(QStringLiteral("metronomeScreen.play"));
    // Counted with the engine running, so that the drag below can be told from the release.
    const qsizetype configs = engine->configs.size();
    auto* target = find<Slider>(QStringLiteral("tempoTrainer.target"));
    const QPoint y(0, target->height() - 16);
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(int(target->positionOf(200)), y.y()));
    QTest::mouseMove(target, QPoint(int(target->positionOf(240)), y.y()));
    settle();
    // A pixel position does not hit a value exactly, so the target may be one off 240. The value
    // actually reached is kept and used for the checks that follow.
    const int dragged = screen->settings().trainerTarget;
    EXPECT_NEAR(dragged, 240, 1);
    EXPECT_TRUE(screen->findChild<SwitchRow*>(QStringLiteral("tempoTrainer"))->subtitle().endsWith(
        QStringLiteral("up to %1").arg(dragged)));
    EXPECT_EQ(engine->configs.size(), configs) << "dragging only rewrites the subtitle";
    // Letting go sends one configuration with the final target, not one for each value passed on
    // the way.
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(int(target->positionOf(240)), y.y()));
    settle();
    ASSERT_EQ(engine->configs.size(), configs + 1);
    EXPECT_EQ(engine->configs.back().rampTargetBpm, double(dragged));
}

TEST_F(MetronomeWidgetScreenTest, SavingAppliesAndRemovingPresets)
{
    // Stored before the page opens, because the page reads its presets then.
    await(scope.prefs->setStringList(QStringLiteral("metronome.presets"), {QStringLiteral("96|3")}));
    openScripted();
    EXPECT_EQ(find<OptionPill>(QStringLiteral("presetChip.0"))->label(), QStringLiteral("96 bpm · 3/4"));

    // Leaves a page state that differs from the stored preset in tempo and meter, so saving adds a
    // second entry. Its suggested name comes from both: "120.0 bpm · 6/8".
    screen->setBpm(120);
    pick(QStringLiteral("TIME"), QStringLiteral("6/8"));
    click(QStringLiteral("metronomeScreen.save"));
    EXPECT_TRUE(find<TextField>(QStringLiteral("presetDialog"))->findChild<QWidget*>(QStringLiteral("presetDialog.note")) != nullptr);
    click(QStringLiteral("presetDialog.save"));
    const QJsonArray stored = onDisk().value(QStringLiteral("metronome.presets")).toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toString().left(1), QStringLiteral("{")) << "the pipe entry is rewritten as JSON";
    // Compared as text rather than as parsed JSON, so the order of keys and the point in 120.0 are
    // checked in the file as well.
    EXPECT_EQ(stored.at(1).toString(),
        QStringLiteral("{\"name\":\"120.0 bpm · 6/8\",\"bpm\":120.0,\"beats\":6,\"sub\":1,\"den\":8,\"dotted\":true,"
                       "\"levels\":[2,1,1,1,1,1],\"sound\":\"woodblock\",\"swing\":0.5,\"countIn\":0,\"poly\":0,"
                       "\"randomMute\":0.0,\"trainerOn\":false,\"trainerTarget\":160,\"trainerStep\":4,\"trainerBars\":4,"
                       "\"gapOn\":false,\"gapPlay\":4,\"gapMute\":2}"));
    // Right after saving, the page equals the new preset, so the save button shows the filled
    // bookmark and the chip is selected.
    EXPECT_TRUE(screen->currentIsPreset());
    EXPECT_EQ(find<SideButton>(QStringLiteral("metronomeScreen.save"))->glyph(), QStringLiteral("bookmark"));
    EXPECT_TRUE(find<OptionPill>(QStringLiteral("presetChip.1"))->isSelected());
    pick(QStringLiteral("RANDOM MUTE"), QStringLiteral("50% of beats"));
    EXPECT_TRUE(find<OptionPill>(QStringLiteral("presetChip.1"))->isSelected()) << "random mute is not compared";
    // The fine step moves the tempo by 0.1, more than a match allows, so the chip loses its
    // selection and saving is offered again.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_FALSE(find<OptionPill>(QStringLiteral("presetChip.1"))->isSelected());
    EXPECT_EQ(find<SideButton>(QStringLiteral("metronomeScreen.save"))->glyph(), QStringLiteral("bookmark_add"));

    // Applying the pipe preset changes tempo and meter together. It brings no levels of its own,
    // so three beats get 2, 1, 1.
    click(QStringLiteral("presetChip.0"));
    EXPECT_EQ(textOf(QStringLiteral("metronomeScreen.tempo")), QStringLiteral("96"));
    EXPECT_EQ(screen->settings().levels, (QList<int>{2, 1, 1}));
    EXPECT_TRUE(find<OptionPill>(QStringLiteral("presetChip.0"))->isSelected());

    // Holding a chip for 500 ms of the manual clock removes its preset. The second one moves up to
    // index 0 after the first is gone, so the same name is used twice and looked up afresh.
    for (int i = 0; i < 2; ++i) {
        auto* chip = find<QWidget>(QStringLiteral("presetChip.0"));
        QTest::mousePress(chip, Qt::LeftButton, {}, chip->rect().center());
        clock.advance(500);
        QTest::mouseRelease(chip, Qt::LeftButton, {}, chip->rect().center());
        settle();
    }
    EXPECT_TRUE(screen->presets().isEmpty());
    // With the last preset gone, the hint for an empty list takes the place of the chips.
    EXPECT_TRUE(textOf(QStringLiteral("metronomeScreen.presetsHint")).startsWith(QStringLiteral("Set everything up")));
    EXPECT_EQ(onDisk().value(QStringLiteral("metronome.presets")).toArray().size(), 0);
}

TEST_F(MetronomeWidgetScreenTest, TheFallbackPlaysAndClosingLeavesNothingBehind)
{
    open();
    // Starting the fallback takes three things that closing must give back: the wake hold, the
    // audio session and a looping voice.
    click(QStringLiteral("metronomeScreen.play"));
    settle();
    EXPECT_TRUE(screen->isRunning());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 1);
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("metronome"));
    const bool looping = std::any_of(playback->voices().begin(), playback->voices().end(),
        [](const FakePlaybackEngine::Voice& v) { return v.looping && !v.stopped; });
    EXPECT_TRUE(looping);
    // The tempo is changed while the loop plays and the page is closed without stopping first, so
    // closing has to end the loop and store the tempo, 89.5 rounded to 90.
    screen->setBpm(89.5);
    close();
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("audio-loop")), 0);
    EXPECT_EQ(AudioSession::owner(), std::nullopt);
    // The fixture holds its own share of the playback engine, so the voices can still be read
    // after the page and its engine are gone.
    const bool stillLooping = std::any_of(playback->voices().begin(), playback->voices().end(),
        [](const FakePlaybackEngine::Voice& v) { return v.looping && !v.stopped; });
    EXPECT_FALSE(stillLooping);
    EXPECT_EQ(onDisk(QStringLiteral("metronome.bpm"), 90).value(QStringLiteral("metronome.bpm")).toInt(), 90);
}

TEST_F(MetronomeWidgetScreenTest, AFailedStartReturnsToPlay)
{
    auto engine = std::make_unique<ScriptedMetronomeEngine>();
    // Set before the page gets the engine, which is then moved away and no longer reachable
    // through this variable.
    engine->failStart = true;
    open(std::move(engine));
    // Capturing begins after the page has opened, so the text read below comes from the failed
    // start.
    ConsoleCapture console;
    click(QStringLiteral("metronomeScreen.play"));
    // The exception from start() ends in the page: it is logged and the page counts as stopped,
    // rather than showing a metronome that runs in silence.
    EXPECT_FALSE(screen->isRunning());
    EXPECT_TRUE(console.taken().join('\n').contains(QStringLiteral("[metronome] start failed: no output device")));
}

TEST(MetronomeWidgetComponents, FlashLengthPipSizesAndPendulumGlow)
{
    // A flash lasts one beat, 60000 / bpm, within 120 to 500 ms: 200 BPM gives 300 and 400 gives
    // 150, while 60 would give 1000 and is cut to 500, and 1000 would give 60 and is raised to
    // 120.
    const struct {
        int bpm;
        int ms;
    } flashes[] = {{60, 500}, {200, 300}, {400, 150}, {1000, 120}};
    for (const auto& f : flashes)
        EXPECT_EQ(FlashPanel::flashMs(f.bpm), f.ms) << f.bpm;

    BeatPip pip;
    // The first argument says whether the beat is active, the second is its level from 0 for
    // silent to 2 for an accent.
    pip.setInputs(false, 2, false);
    const double accent = pip.diameter();
    pip.setInputs(false, 1, false);
    EXPECT_GT(accent, pip.diameter()) << "an accent pip is larger when inactive";
    pip.setInputs(true, 0, false);
    EXPECT_FALSE(pip.isLit()) << "a silent active pip stays unlit";
    EXPECT_DOUBLE_EQ(pip.diameter(), 15.0);
    pip.setInputs(false, 1, true);
    EXPECT_EQ(pip.sizeHint().width(), 27);

    // Halfway through a beat the pendulum is upright and does not glow; on the beat it is at the
    // end of its swing and does. The glow begins between 0.92 and 0.93 of the largest angle.
    EXPECT_FALSE(PendulumPainter::glows(PendulumPainter::angleAt(0.5)));
    EXPECT_TRUE(PendulumPainter::glows(PendulumPainter::angleAt(0.0)));
    EXPECT_FALSE(PendulumPainter::glows(0.92 * PendulumPainter::kMaxAngle));
    EXPECT_TRUE(PendulumPainter::glows(0.93 * PendulumPainter::kMaxAngle));
}

TEST_F(MetronomeWidgetScreenTest, ThePendulumFollowsTheBeatClockOnlyWhileRunning)
{
    ScriptedMetronomeEngine* engine = openScripted();
    pick(QStringLiteral("VISUAL"), QStringLiteral("Pendulum"));
    // Choosing the pendulum creates its ticker, but a stopped metronome must not keep it running.
    EXPECT_FALSE(ticker->running);
    click(QStringLiteral("metronomeScreen.play"));
    EXPECT_TRUE(ticker->running);
    MetronomeSnapshotData s = beatAt(1, 2, 120);
    s.phase = 0.25;
    engine->push(s);
    // The snapshot has to arrive before the clock moves, because the pendulum reckons on from the
    // time it came in.
    settle();
    clock.advance(250); // half a beat at 120 BPM
    ticker->frame(16'000);
    // Positions count beats from the start: one bar of 4, two beats and a phase of 0.25 make 6.25,
    // and 250 ms at 500 ms to the beat add 0.5, which gives 6.75.
    EXPECT_NEAR(screen->pendulum()->position(), 4 + 2 + 0.25 + 0.5, 1e-9);
    click(QStringLiteral("metronomeScreen.play"));
    EXPECT_FALSE(ticker->running);
    // 0.5 is the middle of a swing. Stopping sets it directly, without waiting for a frame that
    // the stopped ticker would not deliver.
    EXPECT_DOUBLE_EQ(screen->pendulum()->position(), 0.5) << "upright at once";
    click(QStringLiteral("metronomeScreen.play"));
    EXPECT_TRUE(ticker->running);
}

TEST_F(MetronomeWidgetScreenTest, OnTheNativeEngineThePageOffersEveryControlAndStartsItsEngine)
{
    // The path must be overridden before tryLoad(), which looks the library up.
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_METRONOME_PATH));
    FakeMetronomeScript& script = fakeLibraryScript<FakeMetronomeScript>(FAKE_METRONOME_PATH, kFakeMetronomeScriptExport);
    // The script belongs to the loaded library and is reached by reference, so it is reset here to
    // drop what an earlier test in the same process may have left.
    script = FakeMetronomeScript{};
    auto engine = NativeMetronomeEngine::tryLoad();
    ASSERT_TRUE(engine);
    open(std::move(engine));
    EXPECT_NE(find(QStringLiteral("metronomeScreen.outputButton")), nullptr);
    for (const char* caption : {"COUNT-IN", "POLY", "RANDOM MUTE"})
        EXPECT_TRUE(pillShown(QString::fromLatin1(caption))) << caption;
    pick(QStringLiteral("TIME"), QStringLiteral("6/8"));
    EXPECT_TRUE(pillShown(QStringLiteral("BPM COUNTS")));
    click(QStringLiteral("metronomeScreen.play"));
    EXPECT_TRUE(screen->isRunning());
    // The calls come from the library's side, which shows that the start went through the native
    // engine and not just to the page.
    EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "start"), script.calls.end());
    // The meter was chosen before the start, so the configuration handed over must already have
    // six beats.
    EXPECT_EQ(script.lastConfig.beatsPerBar, 6);
    // The page goes first, and its engine with it, while the override it was loaded under is still
    // in place.
    close();
    native_library::setPathOverride(QString());
}
