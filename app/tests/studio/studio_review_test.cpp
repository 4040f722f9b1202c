/*
 * Brings the studio into one state after another and saves a picture of the window in each look.
 * The pictures are not compared with anything; a test fails only when a step, a wait it asserts or
 * a save fails. The looks run over one open studio, so whatever a round sets or opens has to be
 * undone before the next. State fields are mostly written by hand and followed by a rebuild, which
 * shows a pass without recording one.
 */
#include "studio_host.h"

#include "../practice_engine/fake_take_library.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"
#include "platform/native_library.h"
#include "support/await.h"
#include "support/fake_library_script.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QPixmap>

// Renders the studio into build/ui-review/studio-*.png for people to look at: 1280 × 720, the fixed
// clock, classic light and dark.
namespace {

class StudioReview : public StudioHostTest
{
protected:
    // Moves the pointer far off the window, so that no control is drawn as hovered.
    StudioReview() { QCursor::setPos(-1000, -1000); }
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        runUntil([] { return true; });
    }
    // Screen, name and look together make the file name, so a repeated combination overwrites the
    // earlier picture. The turn of the event loop lets pending changes settle before the grab.
    void save(const QString& name, const ReviewLook& look, const QString& screen = QStringLiteral("main"))
    {
        runUntil([] { return true; });
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        // The folder is created first, since saving a pixmap into a missing folder fails.
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/studio-%1-%2-%3.png").arg(screen, name, QLatin1String(look.name));
        ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    // Opens a sheet or dialog by clicking part (and the menu value, when given), saves it, closes it.
    void overlay(const QString& part, const QString& value, const QString& screen, const QString& name, const ReviewLook& look)
    {
        click(part);
        runUntil([] { return true; });
        if (!value.isEmpty()) {
            choose(value);
            runUntil([] { return true; });
        }
        save(name, look, screen);
        // The overlay is closed again so that the next click reaches the studio and not the sheet
        // above it.
        navigator->maybePop();
        runUntil([] { return true; });
    }
};

// Shows four demos in turn: empty, filled, a small one for the pass and the sheets, and one whose
// audio is missing. Each is popped off the navigator before the next opens.
TEST_F(StudioReview, MainPictures)
{
    loadAll();
    openStudio(addDemo(QStringLiteral("Empty")));
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        save(QStringLiteral("empty"), look);
    }
    navigator->popUntilFirst();
    settle();

    // The four layers are set up to differ, with pan, enhance, a late start and a mute, so one
    // picture shows many card states at once.
    ProjectPtr band = addWavDemo(QStringLiteral("Band"), {62000, 58000, 30500, 12000});
    band->bpm = 96;
    band->tracks[0]->name = QStringLiteral("Lead vocal");
    band->tracks[1]->name = QStringLiteral("Rhythm guitar");
    band->tracks[1]->pan = -0.3;
    band->tracks[1]->enhance = true;
    band->tracks[2]->name = QStringLiteral("Harmony");
    band->tracks[2]->offsetMs = 120;
    band->tracks[2]->muted = true;
    band->tracks[3]->name = QStringLiteral("Shaker");
    openStudio(band);
    // Waits for the shapes of all four layers, or the timeline could be grabbed while still partly
    // empty.
    runUntil([this] { return studio()->timeline() && studio()->timeline()->shapes().size() == 4; });
    state().m_solo.insert(band->tracks[1]->id);
    // The loop from 10 to 20 s lies well inside the longest layer of 62 s.
    ASSERT_TRUE(mixer()->setLoop(std::chrono::seconds(10), std::chrono::seconds(20)));
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        save(QStringLiteral("filled"), look);
    }
    navigator->popUntilFirst();
    settle();

    // The pass's states and the sheets over a small demo.
    ProjectPtr two = addWavDemo(QStringLiteral("Two"), {20000, 14000});
    two->tracks[0]->name = QStringLiteral("Guitar");
    // Gives the takes sheet two earlier takes to list.
    two->tracks[0]->previousTakes = {QStringLiteral("old-a.wav"), QStringLiteral("old-b.wav")};
    two->tracks[1]->name = QStringLiteral("Lead vocal");
    two->tracks[1]->enhance = true;
    two->bpm = 104;
    openStudio(two);
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        state().m_armedName = QStringLiteral("Harmony");
        state().m_punchInMs = 4000;
        state().m_countIn = true;
        state().rebuild();
        save(QStringLiteral("armed"), look);
        state().m_preparing = true;
        state().rebuild();
        save(QStringLiteral("preparing"), look);
        state().m_preparing = false;
        // Disarmed before the recording state is set, as in a real pass, where armed() is false
        // once recording runs.
        state().m_armedName.reset();
        state().m_recording = true;
        state().m_rollingName = QStringLiteral("Harmony");
        state().m_rollingTarget = two->tracks[0];
        state().rebuild();
        save(QStringLiteral("recording"), look);
        // Saving is shown with m_recording still true, and both are cleared together afterwards.
        state().m_saving = true;
        state().rebuild();
        save(QStringLiteral("saving"), look);
        // Everything goes back to rest here. Card controls are disabled during a pass, so the
        // overlays below could not be opened from them, and the next look has to start from a
        // clean state.
        state().m_recording = false;
        state().m_saving = false;
        state().m_rollingTarget = nullptr;
        state().m_countIn = false;
        state().m_punchInMs = 0;
        state().rebuild();
        runUntil([] { return true; });
        overlay(QStringLiteral("studio.addLayer"), QString(), QStringLiteral("chooser"), QStringLiteral("open"), look);
        overlay(QStringLiteral("studio.exportDemo"), QString(), QStringLiteral("export"), QStringLiteral("sheet"), look);
        // Card 1 is the enhanced layer, so its effects sheet opens on a preset and not on neutral
        // settings.
        overlay(QStringLiteral("layerCard.1.effects"), QString(), QStringLiteral("effects"), QStringLiteral("enhanced"), look);
        overlay(QStringLiteral("layerCard.0.menu"), QStringLiteral("trimfade"), QStringLiteral("trimfade"), QStringLiteral("open"), look);
        overlay(QStringLiteral("layerCard.0.menu"), QStringLiteral("takes"), QStringLiteral("takes"), QStringLiteral("open"), look);
        // The drums sheet is reached from inside the chooser, so the chooser is opened first and
        // overlay() clicks the item in it.
        click(QStringLiteral("studio.addLayer"));
        runUntil([] { return true; });
        overlay(QStringLiteral("layerChooser.drums"), QString(), QStringLiteral("drums"), QStringLiteral("open"), look);
        // The sync dialog after a probe that heard nothing, and after a measurement.
        click(QStringLiteral("studio.more"));
        choose(QStringLiteral("sync"));
        runUntil([] { return true; });
        click(QStringLiteral("syncDialog.measure"));
        // The done button becomes enabled when the measurement is over, whatever its outcome,
        // which makes it the signal to wait for.
        runUntil([this] { return find(QStringLiteral("syncDialog.done"))->isEnabled(); });
        save(QStringLiteral("silent"), look, QStringLiteral("sync"));
        navigator->maybePop();
        runUntil([] { return true; });
    }
    navigator->popUntilFirst();
    settle();

    ProjectPtr away = addDemo(QStringLiteral("Away"), {40000, 20000}, false);
    away->tracks[0]->name = QStringLiteral("Vocals");
    openStudio(away);
    // Both layers have to be known as missing before the grab, or a card could still look
    // playable.
    runUntil([this] { return state().m_missingAudio.size() == 2; });
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        save(QStringLiteral("missing"), look);
    }
}

// The sync dialog after the take device's probe measured 120 ms (the fake take library answers).
TEST_F(StudioReview, SyncMeasuredPictures)
{
    // Set up before the studio opens, because the engine loader follows this path. The
    // availability is reset after the path changes, so that an earlier answer is not kept.
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH));
    TakeAligner::resetAvailabilityForTest();
    FakeTakeScript& script = fakeLibraryScript<FakeTakeScript>(FAKE_TAKE_PATH, kFakeTakeScriptExport);
    script = FakeTakeScript{};
    // 5292 / 44100 = 0.12 s, the 120 ms that the dialog shows.
    script.result.lagFrames = 5292;
    script.result.sampleRate = 44100;
    script.result.ok = 1;
    script.result.score = 8;
    loadAll();
    StudioPlatform p = platform();
    p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
    ProjectPtr demo = addWavDemo(QStringLiteral("Sync"), {20000});
    demo->tracks[0]->name = QStringLiteral("Guitar");
    // A loop specification on the layer, so that its menu is pictured for a looped layer.
    demo->tracks[0]->loopSpec = QStringLiteral("{\"bars\":4}");
    openStudio(demo, p);
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        click(QStringLiteral("layerCard.0.menu"));
        save(QStringLiteral("open"), look, QStringLiteral("menu"));
        // The menu has to be gone before the click on the studio's own button.
        navigator->maybePop();
        runUntil([] { return true; });
        click(QStringLiteral("studio.more"));
        choose(QStringLiteral("sync"));
        runUntil([] { return true; });
        click(QStringLiteral("syncDialog.measure"));
        // The probe runs on the test's fixed clock, so time is moved on by hand; the wait after it
        // covers the work that follows.
        advance(5300);
        ASSERT_TRUE(runUntil([this] { return find(QStringLiteral("syncDialog.done"))->isEnabled(); }));
        save(QStringLiteral("measured"), look, QStringLiteral("sync"));
        navigator->maybePop();
        runUntil([] { return true; });
    }
    // Both settings are process-wide, so they are reset for the tests that run after this one.
    native_library::setPathOverride(QString());
    TakeAligner::resetAvailabilityForTest();
}

} // namespace
