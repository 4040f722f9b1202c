/*
 * Drives a whole Loop Lab page through its own widgets and checks what the user would see against
 * the page's state, the stored preferences and the demos in the controller. The fixture builds the
 * page on a fake playback engine, a renderer that answers at once and a fixed random seed, then
 * finds widgets by object name and lets the event loop settle after each click. Tests that change
 * the state directly call rebuild() when the widgets have to follow. The later fixtures first send
 * a loop to a demo, then reopen the page from one of its layers to check how a second send updates
 * that demo.
 */
#include "kit/furniture/tool_header_pill.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/switch.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/practice/projects/performance_controller.h"
#include "features/tools/screens/loop_lab_drum_editors.h"
#include "features/tools/screens/loop_lab_screen.h"
#include "features/tools/screens/loop_preview.h"
#include "features/tools/screens/loop_send.h"
#include "platform/playback/fake_playback_engine.h"
#include "scripted_loop_renderer.h"
#include "support/await.h"
#include "tools/tools_fixture.h"

#include <QDir>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

class LoopLabScreenTest : public ToolsTest
{
protected:
    // The data members are already built when this body runs. The data folder has to exist before
    // a test writes there, because QFile does not create missing folders and the failed-send test
    // opens performances.json directly.
    LoopLabScreenTest()
    {
        QDir().mkpath(home.dataDir());
        engine->start(PlaybackConfig{}); // a running engine is not started again on a worker
    }
    // Saves run unawaited; one more save ends after them, before the preferences go.
    ~LoopLabScreenTest() override
    {
        LoopLabState last;
        await(last.persist(scope.preferences()));
        settle();
    }

    // Builds the page and pushes it on the navigator; a test that needs loaded demos or a replaced
    // route sets them up before this call. The renderer is moved into the page's parts, so the
    // member of that name is a borrowed pointer to something the fixture no longer owns. The fixed
    // seed makes random choices repeatable.
    LoopLabScreen* open(LoopLabInputs inputs = {})
    {
        LoopLabParts parts;
        parts.performances = &controller;
        parts.storage = &audio;
        parts.engine = engine;
        auto scripted = std::make_unique<ScriptedLoopRenderer>();
        scripted->answerAtOnce = true;
        renderer = scripted.get();
        parts.renderer = std::move(scripted);
        parts.random = std::mt19937(7);
        screen = new LoopLabScreen(scope, std::move(parts), std::move(inputs));
        pushPage(screen, QStringLiteral("loopLab"));
        return screen;
    }

    // Searches everything below the window, not just the page, so sheets and the snack bar are
    // found as well. It gives null when nothing has that name or the widget is of another type,
    // which is how tests assert that a button is gone.
    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }

    // Sends a real mouse click to the middle of the widget and then lets the event loop settle, so
    // the next line sees the result. A failed ASSERT leaves this helper but not the calling test,
    // which carries on; the streamed name tells which click was the first to go wrong.
    void click(const QString& name)
    {
        auto* w = part<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        ASSERT_TRUE(w->isEnabled()) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    // Tries a Button first and a TextLabel second, since tests read both by name. A missing widget
    // gives an empty string, so a comparison with the expected text fails without a null pointer
    // being followed.
    QString label(const QString& name) const
    {
        if (auto* b = part<Button>(name))
            return b->text();
        if (auto* l = part<TextLabel>(name))
            return l->text();
        return QString();
    }

    QString snackText() const
    {
        auto* text = part<QLabel>(QStringLiteral("snackBar.text"));
        return text ? text->text() : QString();
    }

    // Finds the chord heading by how its text begins and takes the first match among the page's
    // own children. The rest of the text depends on how many sections there are, so tests compare
    // the whole string.
    QString chordLabel() const
    {
        for (auto* l : screen->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Chords")))
                return l->text();
        return QString();
    }

    // Shared with the page, so a test can still look at the voices after the page has stopped
    // them.
    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
    // Members are built in the order they are declared. The audio storage, trash and repository
    // are handed to the controller's constructor, so they have to stay above it.
    AudioStorage audio{home.dataDir(), clock};
    TrashStore trash{home.dataDir(), clock};
    JsonPerformanceRepository repository{home.dataDir()};
    PerformanceController controller{repository, audio, trash, clock};
    ScriptedLoopRenderer* renderer = nullptr;
    // Set by open() and not cleared when the page closes. Code that runs after a possible close
    // has to hold a QPointer instead, as sendToOrigin() does.
    LoopLabScreen* screen = nullptr;
};

// Checks the untouched page first, then fills it to its limits. Below the limits both add buttons
// exist; at eight sections and eight drum bars they are not in the page at all, rather than
// disabled.
TEST_F(LoopLabScreenTest, DefaultPageShowsTheGrooveAndItsLimits)
{
    open();
    EXPECT_EQ(screen->pill()->text(), QStringLiteral("90 BPM · key of A"));
    EXPECT_EQ(chordLabel(), QStringLiteral("Chords (one bar each, loops)"));
    EXPECT_EQ(part<TextField>(QStringLiteral("loopLab.chordLine"))->text(), QStringLiteral("Am F C G"));
    EXPECT_EQ(label(QStringLiteral("loopLab.play")), QStringLiteral("Loop it"));
    EXPECT_EQ(label(QStringLiteral("loopLab.vibe")), QStringLiteral("Start from a vibe"));
    EXPECT_NE(part(QStringLiteral("loopLab.addSection")), nullptr);
    EXPECT_NE(part(QStringLiteral("loopLab.addBar")), nullptr);
    EXPECT_TRUE(part<Chip>(QStringLiteral("loopLab.kit.0"))->isSelected());

    LoopLabState& s = screen->state();
    // Starts at 1 because the page opens with one section and one drum bar, so seven rounds bring
    // both to eight.
    for (int i = 1; i < 8; ++i) {
        s.sections.append(LoopSection{QStringLiteral("Verse"), QStringLiteral("C")});
        s.addFirstPresetBar();
    }
    s.swing = 0.35;
    // The state was changed behind the widgets' back; without a rebuild the add buttons and the
    // swing label would still show the old values.
    screen->rebuild();
    settle();
    EXPECT_EQ(part(QStringLiteral("loopLab.addSection")), nullptr);
    EXPECT_EQ(part(QStringLiteral("loopLab.addBar")), nullptr);
    EXPECT_EQ(label(QStringLiteral("loopLab.swingValue")), QStringLiteral("35%"));
}

// Neither letter in "x y" is a playable root, so bass and pad have nothing to play. With the drums
// switched off as well no layer can sound, and both playing and sending are disabled.
TEST_F(LoopLabScreenTest, NothingToPlayDisablesBothDockButtons)
{
    open();
    auto* line = part<TextField>(QStringLiteral("loopLab.chordLine"));
    // Selecting the old text first makes the typed keys replace "Am F C G" instead of being added
    // to it.
    line->edit()->selectAll();
    QTest::keyClicks(line->edit(), QStringLiteral("x y"));
    part<Ingredient>(QStringLiteral("loopLab.drums"))->toggle()->click();
    settle();
    EXPECT_FALSE(screen->state().drumsOn);
    EXPECT_EQ(screen->state().sections[0].chords, QStringLiteral("x y"));
    EXPECT_FALSE(part<Button>(QStringLiteral("loopLab.play"))->isEnabled());
    EXPECT_FALSE(part<Button>(QStringLiteral("loopLab.toStudio"))->isEnabled());
    EXPECT_EQ(label(QStringLiteral("loopLab.song")), QStringLiteral("SONG"));
}

// A vibe sets tempo, key and chords in one step, and its name becomes the label of the vibe
// button. Key 2 is D, counted in semitones from C, so the chosen progression comes out as "D Bm G
// A". The chord line and the selected section have to receive the same text.
TEST_F(LoopLabScreenTest, VibesAndProgressionsRewriteTheGroove)
{
    open();
    click(QStringLiteral("loopLab.vibe"));
    click(QStringLiteral("vibeSheet.vibe.Ballad"));
    EXPECT_EQ(screen->pill()->text(), QStringLiteral("66 BPM · key of G"));
    EXPECT_EQ(part<TextField>(QStringLiteral("loopLab.chordLine"))->text(), QStringLiteral("Em C G D"));
    EXPECT_EQ(label(QStringLiteral("loopLab.vibe")), QStringLiteral("Ballad"));
    // Waits for a save so that the new tempo is in the preferences before it is read back.
    await(screen->persist());
    EXPECT_EQ(storedValue(QStringLiteral("looplab.bpm")).toInt(), 66);

    // Opening the sheet again shows the check mark on the vibe now in use and none on Funk.
    click(QStringLiteral("loopLab.vibe"));
    EXPECT_NE(part(QStringLiteral("vibeSheet.vibe.Ballad"))->findChild<QWidget*>(QStringLiteral("row.check")), nullptr);
    EXPECT_EQ(part(QStringLiteral("vibeSheet.vibe.Funk"))->findChild<QWidget*>(QStringLiteral("row.check")), nullptr);
    click(QStringLiteral("vibeSheet.vibe.Funk"));

    screen->chooseKey(2);
    screen->chooseProgression(2);
    settle();
    EXPECT_EQ(screen->state().chordsText, QStringLiteral("D Bm G A"));
    EXPECT_EQ(screen->state().sections[0].chords, QStringLiteral("D Bm G A"));
}

// A new section starts with a copy of the current chord line and becomes the selected one, which
// the heading shows by naming it. Moving or deleting a section must keep the selection pointing at
// a sensible index, and undo has to bring back both the section and its place.
TEST_F(LoopLabScreenTest, SectionsAreAddedEditedAndDeletedWithUndo)
{
    open();
    screen->state().setChordsText(QStringLiteral("Dm G C"));
    click(QStringLiteral("loopLab.addSection"));
    click(QStringLiteral("addSection.Chorus"));
    ASSERT_EQ(screen->state().sections.size(), 2);
    EXPECT_EQ(screen->state().sections[1], (LoopSection{QStringLiteral("Chorus"), QStringLiteral("Dm G C")}));
    EXPECT_EQ(chordLabel(), QStringLiteral("Chords — Chorus (one bar each)"));

    // The context-menu click opens the section sheet.
    auto* card = part(QStringLiteral("loopLab.section.1"));
    // The event is sent straight to the card, with no real right click from the window system, so
    // the test does not depend on the platform's own menu trigger.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, card->rect().center(), card->mapToGlobal(card->rect().center()));
    QApplication::sendEvent(card, &menu);
    settle();
    click(QStringLiteral("sectionSheet.earlier"));
    // The Chorus moves from index 1 to 0 and the selection moves with it, so the same section
    // stays selected.
    EXPECT_EQ(screen->state().sections[0].name, QStringLiteral("Chorus"));
    EXPECT_EQ(screen->state().selectedSection, 0);

    // The same event object serves for the other card because sendEvent delivers to the widget it
    // is given, whatever position the event was built with.
    QApplication::sendEvent(part(QStringLiteral("loopLab.section.0")), &menu);
    settle();
    click(QStringLiteral("sectionSheet.delete"));
    ASSERT_EQ(screen->state().sections.size(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("“Chorus” removed"));
    click(QStringLiteral("snackBar.action"));
    ASSERT_EQ(screen->state().sections.size(), 2);
    EXPECT_EQ(screen->state().sections[0].name, QStringLiteral("Chorus"));
    EXPECT_EQ(screen->state().selectedSection, 0);
}

// The sheet shows one chip for each piece between spaces, so the comma in "Am, F" stays on the
// first chip. Deleting a chip rewrites both the selected section and the chord line. The text
// field is checked after the sheet is popped.
TEST_F(LoopLabScreenTest, ChordSheetEditsTheSelectedSectionChipByChip)
{
    open();
    screen->state().setChordsText(QStringLiteral("Am, F"));
    screen->rebuild();
    click(QStringLiteral("loopLab.pickChords"));
    EXPECT_EQ(label(QStringLiteral("loopLab.sheet.title")), QStringLiteral("Chords · Loop"));
    EXPECT_EQ(part<Chip>(QStringLiteral("chordSheet.chord.0"))->text(), QStringLiteral("Am,"));
    ASSERT_NE(part(QStringLiteral("chordSheet.chord.1.delete")), nullptr);
    click(QStringLiteral("chordSheet.chord.0.delete"));
    EXPECT_EQ(screen->state().sections[0].chords, QStringLiteral("F"));
    EXPECT_EQ(screen->state().chordsText, QStringLiteral("F"));
    EXPECT_EQ(part(QStringLiteral("chordSheet.chord.0.delete")), nullptr); // the last chord stays
    navigator->pop();
    settle();
    EXPECT_EQ(part<TextField>(QStringLiteral("loopLab.chordLine"))->text(), QStringLiteral("F"));
}

TEST_F(LoopLabScreenTest, DrumGridEditsLiveOnACopyUntilUsed)
{
    // Each row holds a level, the level after a tap and the level after a hold. Taps go round 0,
    // 2, 1, 0, while 3 and 4 drop back to 2. A hold raises 0, 1 and 2 to 3, takes 3 to 4, and
    // brings 4 back to 2.
    const struct {
        int level, tap, hold;
    } cycles[] = {{0, 2, 3}, {2, 1, 3}, {1, 0, 3}, {3, 2, 4}, {4, 2, 2}};
    for (const auto& c : cycles) {
        EXPECT_EQ(drumTapLevel(c.level), c.tap) << c.level;
        EXPECT_EQ(drumHoldLevel(c.level), c.hold) << c.level;
    }

    open();
    // Drawing from scratch and leaving the sheet takes the new bar away again.
    click(QStringLiteral("loopLab.addBar"));
    click(QStringLiteral("barSheet.edit"));
    // The new bar is already in the sequence while its editor is open, so closing the sheet
    // without using it has to take it out again.
    EXPECT_EQ(screen->state().seq.size(), 2u);
    navigator->pop();
    settle();
    EXPECT_EQ(screen->state().seq.size(), 1u);

    // A second bar, then clearing it and using it removes it.
    click(QStringLiteral("loopLab.addBar"));
    click(QStringLiteral("barSheet.preset.Half-time"));
    ASSERT_EQ(screen->state().seqNames, (QStringList{QStringLiteral("Backbeat"), QStringLiteral("Half-time")}));
    click(QStringLiteral("loopLab.bar.1"));
    click(QStringLiteral("barSheet.edit"));
    // Clearing changes the copy; pressing use is what applies it. An empty pattern that is used
    // removes its bar, so Half-time disappears and Backbeat stays.
    click(QStringLiteral("loopLab.grid.clear"));
    click(QStringLiteral("loopLab.grid.use"));
    EXPECT_EQ(screen->state().seqNames, QStringList{QStringLiteral("Backbeat")});

    // A tap on the grid lands on the copy; using it renames the bar.
    click(QStringLiteral("loopLab.bar.0"));
    click(QStringLiteral("barSheet.edit"));
    auto* grid = part<VelocityGrid>(QStringLiteral("loopLab.grid"));
    // Row 3 of the grid is the kick and row 2 the snare; the second number is the step. The kick
    // in the state is still 0 after the tap because the edit sits on the copy.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(3, 1).center());
    EXPECT_EQ(screen->state().seq[0].kick[1], 0);
    // Held for half a second on the Clock: the snare's off step takes an accent, no tap follows.
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(2, 5).center());
    // The test clock is moved forward while the button is down, so the hold is recognised without
    // the test really waiting.
    clock.advance(500);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(2, 5).center());
    settle();
    click(QStringLiteral("loopLab.grid.use"));
    // The tap took the kick from 0 to 2 and the hold left the snare at 3, matching the level table
    // above. The edited bar no longer counts as the preset, hence its new name.
    EXPECT_EQ(screen->state().seq[0].kick[1], 2);
    EXPECT_EQ(screen->state().seq[0].snare[5], 3);
    EXPECT_EQ(screen->state().seqNames, QStringList{QStringLiteral("My bar")});
}

// A drawn line and a bass style exclude each other. While the state holds lanes, the "my line"
// chip is selected and the style chip checked here is not; picking a style drops the lanes again.
TEST_F(LoopLabScreenTest, ADrawnBassLineSwitchesTheBassOnAndClearsTheStyle)
{
    open();
    part<Ingredient>(QStringLiteral("loopLab.bass"))->toggle()->click();
    settle();
    ASSERT_FALSE(screen->state().bassOn);
    screen->state().bassOn = true;
    screen->rebuild();
    settle();
    click(QStringLiteral("loopLab.myLine"));
    click(QStringLiteral("loopLab.lanes.clear"));
    // A line with no notes cannot be used, so the button stays disabled until a cell is filled.
    EXPECT_FALSE(part<Button>(QStringLiteral("loopLab.lanes.use"))->isEnabled());
    auto* grid = part<LaneGrid>(QStringLiteral("loopLab.lanes"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(2, 3).center());
    click(QStringLiteral("loopLab.lanes.use"));
    ASSERT_TRUE(screen->state().lanes.has_value());
    // The first number given to cellRect is the index into the lanes, and the second is the value
    // stored there.
    EXPECT_EQ((*screen->state().lanes)[2], 3);
    EXPECT_TRUE(part<Chip>(QStringLiteral("loopLab.myLine"))->isSelected());
    EXPECT_FALSE(part<Chip>(QStringLiteral("loopLab.style.0"))->isSelected());
    click(QStringLiteral("loopLab.style.1"));
    EXPECT_FALSE(screen->state().lanes.has_value());
}

TEST_F(LoopLabScreenTest, LoopItPlaysAndStops)
{
    open();
    click(QStringLiteral("loopLab.play"));
    EXPECT_EQ(label(QStringLiteral("loopLab.play")), QStringLiteral("Stop"));
    click(QStringLiteral("loopLab.play"));
    EXPECT_EQ(label(QStringLiteral("loopLab.play")), QStringLiteral("Loop it"));
    // The fake engine keeps stopped voices in its list, so the last one can still be checked after
    // the loop has ended.
    EXPECT_TRUE(engine->voices().back().stopped);
}

TEST_F(LoopLabScreenTest, ADefaultGrooveIsSentToANewDemo)
{
    // Sending needs demos that loaded properly; the failed-send test shows what happens when they
    // did not.
    await(controller.load());
    open();
    QString title, summary;
    // The sheet is up once the send waits on it; the choice comes from the event loop.
    QTimer::singleShot(0, screen, [&] {
        title = label(QStringLiteral("loopLab.sheet.title"));
        summary = label(QStringLiteral("sendSheet.summary"));
        click(QStringLiteral("sendSheet.new"));
    });
    await(screen->sendToStudio());
    EXPECT_EQ(title, QStringLiteral("Send the loop to the Studio"));
    // 16 bars of four beats are 64 beats. At 90 BPM that takes 64 × 60 / 90 = 42.7 seconds, shown
    // rounded as 0:43.
    EXPECT_EQ(summary, QStringLiteral("16 bars ≈ 0:43 of backing to play over"));
    EXPECT_FALSE(screen->sending());
    EXPECT_EQ(snackText(), QStringLiteral("Loop sent as 3 layers — go record on top."));
    EXPECT_EQ(label(QStringLiteral("snackBar.action")), QStringLiteral("Open"));
    ASSERT_EQ(controller.projects().size(), 1);
    EXPECT_EQ(controller.projects().front()->tracks.size(), 3);
    // The bar stays until dismissed, so the page's own buttons stay clear of it.
    auto onWindow = [this](const QWidget* w) { return w ? QRect(w->mapTo(&window, QPoint(0, 0)), w->size()) : QRect(); };
    const QRect bar = onWindow(snackBars->currentBar());
    ASSERT_FALSE(bar.isEmpty());
    for (const QString& name : {QStringLiteral("loopLab.play"), QStringLiteral("loopLab.toStudio")}) {
        const QRect button = onWindow(part(name));
        ASSERT_FALSE(button.isEmpty()) << name.toStdString();
        EXPECT_FALSE(button.intersects(bar)) << name.toStdString();
    }
}

// The snack bar stays until dismissed, so its action outlives the page that showed it.
TEST_F(LoopLabScreenTest, TheSentSnackOpensTheDemoOnceTheLoopLabHasClosed)
{
    QStringList opened;
    // Stands in for the real demo page: it notes which id was asked for and returns a bare widget
    // for the navigator to show.
    scope.appRoutes.demoProject = [&opened](const QString& id) -> QWidget* {
        opened << id;
        return new QWidget;
    };
    await(controller.load());
    open();
    QTimer::singleShot(0, screen, [&] { click(QStringLiteral("sendSheet.new")); });
    await(screen->sendToStudio());
    ASSERT_EQ(snackText(), QStringLiteral("Loop sent as 3 layers — go record on top."));
    ASSERT_EQ(controller.projects().size(), 1);
    navigator->pop();
    settle();
    // Depth 1 means just the base page is left, so the depth of 2 checked later can come from
    // nothing but the snack bar's action.
    ASSERT_EQ(navigator->depth(), 1) << "the Loop Lab has closed";
    click(QStringLiteral("snackBar.action"));
    EXPECT_EQ(opened, QStringList{controller.projects().front()->id});
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("demoProject"));
}

// A broken file makes loading fail, and the controller keeps the reason. The send sheet then
// offers no existing demo, choosing a new one still fails, and the snack bar has to carry the
// controller's own reason. The send button is enabled again afterwards so the user can retry.
TEST_F(LoopLabScreenTest, AFailedSendSaysWhy)
{
    QFile file(home.dataDir() + QStringLiteral("/performances.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[oops");
    file.close();
    EXPECT_ANY_THROW(await(controller.load()));
    open();
    // Starts as true so that the check below also fails if the timer's code never ran.
    bool projectOffered = true;
    QTimer::singleShot(0, screen, [&] {
        projectOffered = part(QStringLiteral("sendSheet.project.0")) != nullptr;
        click(QStringLiteral("sendSheet.new"));
    });
    await(screen->sendToStudio());
    EXPECT_FALSE(projectOffered);
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("The loop couldn't be sent — "))) << snackText().toStdString();
    EXPECT_TRUE(snackText().contains(controller.loadError()));
    EXPECT_TRUE(part<Button>(QStringLiteral("loopLab.toStudio"))->isEnabled());
}

// The typographic sharp sign handed over by another page is turned into a plain "#", both in the
// field and in what is saved. Key 6 is F#, counted from C.
TEST_F(LoopLabScreenTest, OpensWithAHandedOverProgression)
{
    LoopLabInputs inputs;
    inputs.chords = QStringLiteral("F♯m G");
    inputs.key = 6;
    open(inputs);
    EXPECT_EQ(part<TextField>(QStringLiteral("loopLab.chordLine"))->text(), QStringLiteral("F#m G"));
    EXPECT_EQ(screen->pill()->text(), QStringLiteral("90 BPM · key of F#"));
    await(screen->persist());
    EXPECT_TRUE(storedValue(QStringLiteral("looplab.sections")).toString().contains(QStringLiteral("F#m G")));
}

} // namespace

namespace {

// A demo made by an earlier send, and the Loop Lab opened from its drums layer.
class LoopLabResendTest : public LoopLabScreenTest
{
protected:
    // Makes the first send without a page, using a renderer of its own, so that the demo already
    // has its layers before the Loop Lab opens. A plain page named studio is pushed underneath,
    // giving the later send an origin to return to.
    void SetUp() override
    {
        await(controller.load());
        LoopLabState sent;
        sent.addFirstPresetBar();
        sent.padOn = withPad;
        ScriptedLoopRenderer instant;
        instant.answerAtOnce = true;
        project = await(sendLoopToStudio(controller, audio, instant, LoopSendRequest{sent}, [] { return true; }))->target;
        origin = new QWidget;
        origin->setObjectName(QStringLiteral("studio"));
        pushPage(origin, QStringLiteral("studio"));
    }

    // Opens the page with the recipe and id of the drums layer and the id of its demo. The pad
    // switch is set after opening, so it has the last word over the value in the recipe.
    void openFromDrums(bool padOn)
    {
        LoopLabInputs inputs;
        inputs.loopSpec = project->tracks[0]->loopSpec;
        inputs.loopTrackId = project->tracks[0]->id;
        inputs.projectId = project->id;
        open(inputs);
        screen->state().padOn = padOn;
        screen->rebuild();
    }

    // Sends back to the demo the page was opened from. The page may be gone when the send returns,
    // so it is watched through a QPointer; either a deleted page or one no longer shown counts as
    // closed.
    void sendToOrigin()
    {
        QPointer<LoopLabScreen> page(screen);
        QTimer::singleShot(0, screen, [this] { click(QStringLiteral("sendSheet.origin")); });
        await(screen->sendToStudio());
        settle();
        closed = !page || !isStillShown(QPointer<QWidget>(page.data()));
    }

    // Read in SetUp(), which runs after all constructors, so a derived fixture can change it in
    // its constructor.
    bool withPad = true;
    ProjectPtr project;
    QWidget* origin = nullptr;
    bool closed = false;
};

TEST_F(LoopLabResendTest, PadOffOverwritesDrumsAndBassAndOffersToUndoThePadRemoval)
{
    // Ids are copied before the send, because the pad layer is about to leave the list.
    const QString drumsId = project->tracks[0]->id, padId = project->tracks[2]->id;
    openFromDrums(false);
    sendToOrigin();
    EXPECT_TRUE(closed);
    ASSERT_EQ(project->tracks.size(), 2);
    EXPECT_EQ(project->tracks[0]->id, drumsId);
    // Overwriting keeps the layer and its id and moves the old recording to the previous takes, so
    // the first take is not lost.
    EXPECT_EQ(project->tracks[0]->previousTakes.size(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("“Chord pad” removed — that part is off now"));
    click(QStringLiteral("snackBar.action"));
    // The undo runs without anything to await, so the loop lets writes finish until the third
    // layer is back. The limit of 20 rounds turns a missing layer into a failed check rather than
    // an endless wait.
    for (int i = 0; i < 20 && project->tracks.size() < 3; ++i)
        await(controller.settleWrites());
    ASSERT_EQ(project->tracks.size(), 3);
    EXPECT_EQ(project->tracks[2]->id, padId);
    // The restored pad has its old id and place, but no longer carries a loop role.
    EXPECT_FALSE(project->tracks[2]->loopRole.has_value());
}

class LoopLabResendWithoutPadTest : public LoopLabResendTest
{
protected:
    LoopLabResendWithoutPadTest() { withPad = false; }
};

// The first send made two layers. Switching the pad on overwrites those two and adds a third, and
// the message counts just the added one.
TEST_F(LoopLabResendWithoutPadTest, PadOnAddsOneLayerAndSaysSo)
{
    ASSERT_EQ(project->tracks.size(), 2);
    openFromDrums(true);
    sendToOrigin();
    EXPECT_TRUE(closed);
    EXPECT_EQ(project->tracks.size(), 3);
    EXPECT_EQ(snackText(), QStringLiteral("Loop updated — 1 new layer"));
}

} // namespace
