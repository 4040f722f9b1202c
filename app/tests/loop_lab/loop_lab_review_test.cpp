// Review pictures of the Loop Lab and the jam pad (build/ui-review), in both classic looks.

#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/metronome/metronome_engine.h"
#include "features/practice/projects/performance_controller.h"
#include "features/tools/screens/jam_pad_screen.h"
#include "features/tools/screens/loop_lab_screen.h"
#include "features/tools/screens/loop_preview.h"
#include "kit/ui/navigator.h"
#include "platform/playback/fake_playback_engine.h"
#include "scripted_loop_renderer.h"
#include "support/await.h"
#include "tools/tools_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include "kit/ui/snack_bar_host.h"

namespace {

// Answers at once by default. With hold set, renders stay open until release is called, so that
// the page can be pictured while it prepares.
class HeldJam final : public JamLoopRenderer
{
public:
    bool hold = false;
    std::vector<std::shared_ptr<QPromise<QByteArray>>> pending;
    QCoro::Task<std::optional<QByteArray>> soundFont(JamLoopPlan) override { co_return std::nullopt; }
    QFuture<QByteArray> builtIn(JamLoopPlan) override
    {
        auto p = std::make_shared<QPromise<QByteArray>>();
        p->start();
        pending.push_back(p);
        // The new promise is already in the list here, so release completes it too and the future
        // returned below is finished.
        if (!hold)
            release();
        return p->future();
    }
    void release()
    {
        // The list is never emptied, so renders finished earlier are still in it and have to be
        // passed over.
        for (auto& p : pending)
            if (!p->future().isFinished()) {
                p->addResult(QByteArray("RIFF"));
                p->finish();
            }
    }
};

class LoopLabReviewTest : public ToolsTest
{
protected:
    LoopLabReviewTest()
    {
        // The send failure test creates a file in this folder itself, and QFile does not create
        // missing folders.
        QDir().mkpath(home.dataDir());
        engine->start(PlaybackConfig{});
    }
    ~LoopLabReviewTest() override
    {
        // Waits for the write of a default state and lets the event loop settle while the members
        // and the base fixture still exist; they are torn down only after this body.
        LoopLabState last;
        await(last.persist(scope.preferences()));
        settle();
    }

    // Opens a new page with its own renderer and points the renderer member at it, so a test
    // reaches the renderer of the page opened last. With answerAtOnce off, renders wait until the
    // test calls answer.
    LoopLabScreen* openLab(bool answerAtOnce = true)
    {
        LoopLabParts parts;
        parts.performances = &controller;
        parts.storage = &audio;
        parts.engine = engine;
        auto r = std::make_unique<ScriptedLoopRenderer>();
        r->answerAtOnce = answerAtOnce;
        renderer = r.get();
        parts.renderer = std::move(r);
        // The fixed seed gives the same random sequence on every run, so it does not make the
        // pictures differ.
        parts.random = std::mt19937(3);
        auto* page = new LoopLabScreen(scope, std::move(parts));
        pushPage(page, QStringLiteral("loopLab"));
        return page;
    }

    void click(const QString& name)
    {
        auto* w = window.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    // Clears the window between pictures: pops until the navigator refuses, hides the current
    // snack bar and moves the test clock on. Call it before opening another page of the same kind,
    // because click searches the whole window by name and could hit a widget of the old page.
    void reset()
    {
        while (navigator->pop())
            settle();
        if (auto* host = window.findChild<SnackBarHost*>())
            host->hideCurrent();
        clock.advance(1000);
        settle();
    }

    // Scrolls the page so that the named part is at the top.
    void scrollTo(const QString& name)
    {
        // Walks up to the nearest scroll area whose content is taller than the area itself, since
        // one that fits has nothing to scroll. The 8 leaves a small gap above the part: at y 300
        // the bar goes to 292. With an unknown name the loop does not run.
        auto* target = window.findChild<QWidget*>(name);
        for (QWidget* w = target; w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()->height() > scroll->height()) {
                scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
                break;
            }
        settle();
    }

    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
    AudioStorage audio{home.dataDir(), clock};
    TrashStore trash{home.dataDir(), clock};
    JsonPerformanceRepository repository{home.dataDir()};
    // Built from the repository, storage and trash, so it is declared after them and destroyed
    // before them.
    PerformanceController controller{repository, audio, trash, clock};
    ScriptedLoopRenderer* renderer = nullptr;
};

TEST_F(LoopLabReviewTest, LoopLabPagesAndSheets)
{
    await(controller.load());
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        // The name of the look ends the picture's name and so keeps the looks apart.
        const auto shot = [&](const QString& state) { saveReview(QStringLiteral("tools-looplab-%1-%2").arg(state, QLatin1String(look.name))); };

        LoopLabScreen* lab = openLab();
        shot(QStringLiteral("default"));
        // Sheets over the default page.
        const QList<std::pair<QString, QString>> sheets{{QStringLiteral("vibes"), QStringLiteral("loopLab.vibe")},
            {QStringLiteral("send"), QStringLiteral("loopLab.toStudio")},
            {QStringLiteral("barsheet"), QStringLiteral("loopLab.bar.0")},
            {QStringLiteral("bassline"), QStringLiteral("loopLab.myLine")},
            {QStringLiteral("chords"), QStringLiteral("loopLab.pickChords")}};
        // A sheet is closed again before the next one opens, because the openers are on the page
        // below it.
        for (const auto& [name, opener] : sheets) {
            click(opener);
            shot(name);
            navigator->pop();
            settle();
        }
        // The grid is opened from the bar sheet, so it takes two clicks.
        click(QStringLiteral("loopLab.bar.0"));
        click(QStringLiteral("barSheet.edit"));
        shot(QStringLiteral("grid"));
        navigator->pop();
        settle();
        // sendEvent delivers the event before it returns and does not take ownership, so the event
        // can live on the stack.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), QPoint(4, 4));
        QApplication::sendEvent(window.findChild<QWidget*>(QStringLiteral("loopLab.section.0")), &menu);
        settle();
        shot(QStringLiteral("section"));
        navigator->pop();
        settle();

        // A song of three sections with a drawn bass line.
        LoopLabState& s = lab->state();
        s.sections = {LoopSection{QStringLiteral("Verse"), QStringLiteral("Am F C G"), 2},
            LoopSection{QStringLiteral("Pre-chorus with a very long name that needs cutting"), QStringLiteral("Dm G"), 1,
                true, false, true},
            LoopSection{QStringLiteral("Chorus"), QStringLiteral("C G Am F"), 2}};
        // The index refers to the new list, so the sections have to be in place first; 2 is the
        // chorus.
        s.selectSection(2);
        // nullopt marks a gap in the line.
        s.lanes = BassLanes{0, std::nullopt, 3, std::nullopt, 5, 4, 3, std::nullopt};
        // Bars and their names are parallel lists, so they have to grow together.
        s.seq.push_back(kDrumBarPresets[10].bar);
        s.seqNames.append(QStringLiteral("Snare build"));
        // The state was changed directly, so the page has to be rebuilt to show it.
        lab->rebuild();
        settle();
        scrollTo(QStringLiteral("loopLab.drums"));
        shot(QStringLiteral("song"));

        // The text holds no chord. Only one section is left, so the selection has to go back from
        // 2 to 0.
        s.sections = {LoopSection{QStringLiteral("Loop"), QStringLiteral("x y")}};
        s.selectSection(0);
        s.drumsOn = false;
        lab->rebuild();
        shot(QStringLiteral("empty"));
        reset();

        // Renders stay open on this page, so the play click leaves it busy until its picture is
        // taken.
        LoopLabScreen* busy = openLab(false);
        click(QStringLiteral("loopLab.play"));
        shot(QStringLiteral("busy"));
        // Stops the preview, whose render is still open, before the send begins.
        busy->preview().stop();
        busy->rebuild();
        // Queued before the await below, whose event loop runs it while the send sheet is open;
        // the test body is held in that await and cannot click. The open renders are answered here
        // as well, because the send waits for them.
        QTimer::singleShot(0, busy, [&] {
            click(QStringLiteral("sendSheet.new"));
            shot(QStringLiteral("sending"));
            // The size is read again in each round, so renders asked for during the answering are
            // covered. Setting answerAtOnce takes care of later ones.
            for (std::size_t i = 0; i < renderer->calls.size(); ++i)
                renderer->answer(i);
            renderer->answerAtOnce = true;
        });
        await(busy->sendToStudio());
        reset();
    }
}

TEST_F(LoopLabReviewTest, LoopLabSendFailure)
{
    QFile file(home.dataDir() + QStringLiteral("/performances.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text that is not valid JSON makes load throw, and the controller is then used in that state
    // for the error pictures. Closing the file writes the text out before load reads it.
    file.write("[oops");
    file.close();
    EXPECT_ANY_THROW(await(controller.load()));
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        LoopLabScreen* lab = openLab();
        // Chooses the sheet's entry while the await below is running; without it the send would
        // stay at the sheet.
        QTimer::singleShot(0, lab, [&] { click(QStringLiteral("sendSheet.new")); });
        await(lab->sendToStudio());
        saveReview(QStringLiteral("tools-looplab-error-%1").arg(QLatin1String(look.name)));
        reset();
    }
}

TEST_F(LoopLabReviewTest, JamPadPages)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        const auto shot = [&](const QString& state) { saveReview(QStringLiteral("tools-jampad-%1-%2").arg(state, QLatin1String(look.name))); };
        auto jamRenderer = std::make_unique<HeldJam>();
        HeldJam* held = jamRenderer.get();
        auto* pad = new JamPadScreen(scope.toolLookup(), scope.appRoutes,
            std::make_unique<JamPadPlayer>(std::make_unique<MetronomeEngine>(engine), std::move(jamRenderer)));
        pushPage(pad, QStringLiteral("jamPad"));
        shot(QStringLiteral("default"));
        click(QStringLiteral("jamPad.slot.2"));
        shot(QStringLiteral("pick"));
        navigator->pop();
        settle();
        // Set after the first pictures and before play, so the render stays open and the page is
        // caught preparing.
        held->hold = true;
        click(QStringLiteral("jamPad.play"));
        shot(QStringLiteral("preparing"));
        held->release();
        settle();
        // Three seconds in at 44,100 frames per second. At 90 BPM in 4/4 that is a third of a
        // second into the second one-bar chord, so the playhead is away from the start.
        engine->seek(engine->voices().back().handle, 44'100 * 3);
        clock.advance(80);
        settle();
        shot(QStringLiteral("playing"));
        click(QStringLiteral("jamPad.play"));
        // The page comes with four slots, and four more reach the limit of eight.
        for (int i = 0; i < 4; ++i)
            pad->addSlot();
        pad->setBarsPerChord(2);
        settle();
        shot(QStringLiteral("eight"));
        reset();
    }
}

} // namespace
