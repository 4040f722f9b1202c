/*
 * Drives the performance screen through a real navigator and window: opening and leaving it,
 * scrolling, keys, swipes, played marks, clocks, the song's length and the metronome. A typical
 * test saves songs, perhaps puts them in a set, opens the stage, acts on it and settles before
 * reading widgets by name or the stored JSON. Time moves by advance(), so limits can be checked to
 * the millisecond. Some changes, such as a pinned speed or a transposition, are read from the
 * store only after the stage has been left, because leaving is what saves them.
 */
#include "stage_view_fixture.h"

#include "kit/ui/plain_text.h"

namespace {

TEST_F(StageView, OpeningHoldsTheStageAndEveryWayOutGivesItBack)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a), row(b)});

    open(a);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), 1);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("stage")), 1);
    const std::optional<LastLocation> place = LastLocation::load(scope.preferences());
    ASSERT_TRUE(place);
    EXPECT_EQ(place->kind, QStringLiteral("stage"));
    EXPECT_EQ(place->songId, a->id);
    EXPECT_FALSE(songJson(a->id).value(QStringLiteral("lastPerformedAt")).toString().isEmpty());

    const struct {
        const char* what;
        // The stage is looked up when the lambda runs, not when the table is built, because later
        // rounds work on a newly opened one.
        std::function<void()> leave;
    } ways[] = {
        {"back button", [this] { QTest::mouseClick(stage()->findChild<QAbstractButton*>(QStringLiteral("stage.back")), Qt::LeftButton); }},
        {"a back request (Escape)", [this] { navigator->maybePop(); }},
        {"next song and then back", [this] {
             key(Qt::Key_Right);
             ASSERT_EQ(stage()->song().title, QStringLiteral("B"));
             // Going to B swaps one stage for another: the count stays at 1, and a single back
             // request then leaves the stage altogether.
             EXPECT_EQ(GlobalNavButton::hiddenBy(), 1);
             navigator->maybePop();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // The first round uses the stage opened above, outside a set. Leaving it makes stage()
        // null, so the later rounds open A inside the gig, which "next song" needs.
        if (!stage())
            open(a, gig);
        way.leave();
        settle();
        EXPECT_EQ(stage(), nullptr);
        expectReleased();
    }
    // The page closing with the window gives it back too.
    open(a);
    navigator->popUntilFirst();
    settle();
    expectReleased();
}

TEST_F(StageView, UntouchedStageWritesOnlyTheFirstFrameStamp)
{
    const auto a = song(QStringLiteral("A"), chordSheet(), 200);
    open(a);
    // Taken after opening, since opening itself stamps lastPerformedAt. Comparing the whole object
    // afterwards catches a write to any field, including a fitted speed that should stay out of
    // the store.
    const QJsonObject afterOpen = songJson(a->id);
    EXPECT_TRUE(afterOpen.value(QStringLiteral("scrollSpeed")).isNull());
    navigator->maybePop();
    settle();
    EXPECT_EQ(songJson(a->id), afterOpen);
}

TEST_F(StageView, SpeedFitsTheLengthUntilTheUserTakesOver)
{
    const auto a = song(QStringLiteral("A"), chordSheet(), 200);
    PerformanceScreen* view = open(a);
    auto* bar = stage()->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->verticalScrollBar();
    // With nothing to scroll the fit would rest on its lower limit whatever the length, and the
    // checks below would prove little.
    ASSERT_GT(bar->maximum(), 0);
    // The fit is the scrollable distance divided by the song's seconds, held between 8 and 140. A
    // range of 3000 over 200 s gives 15, while a range of 1000 gives 5 and is raised to 8.
    const double fitted = std::clamp(bar->maximum() / 200.0, 8.0, 140.0);
    EXPECT_DOUBLE_EQ(view->scroller().speed(), fitted);
    EXPECT_EQ(text(QStringLiteral("stage.speed.value")), QString::number(std::lround(fitted)));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("stage.speed.length"))->text(), QStringLiteral("Auto · 3:20"));

    // A larger text makes the sheet longer and the fit follows.
    scope.stage->setFontSize(40);
    settle();
    settle();
    const double refitted = std::clamp(bar->maximum() / 200.0, 8.0, 140.0);
    // Guards the next check: if the larger text had not lengthened the sheet, an unchanged speed
    // would pass as a refit.
    EXPECT_GT(refitted, fitted);
    EXPECT_DOUBLE_EQ(view->scroller().speed(), refitted);

    // "+" pins the speed; a later size change leaves it; leaving stores it with the song.
    find<QAbstractButton>(QStringLiteral("stage.speed.up"))->click();
    settle();
    // One press adds 6 to the current speed and stops at 140: 15 becomes 21, but 138 becomes 140.
    EXPECT_DOUBLE_EQ(view->scroller().speed(), std::min(140.0, refitted + 6));
    EXPECT_TRUE(view->scroller().pinned());
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("stage.speed.length"))->text(), QStringLiteral("3:20 · pinned"));
    scope.stage->setFontSize(30);
    settle();
    settle();
    // The smaller text shortens the sheet, so a speed that was still fitted would drop here. The
    // pinned one must not move.
    EXPECT_DOUBLE_EQ(view->scroller().speed(), std::min(140.0, refitted + 6));
    navigator->maybePop();
    settle();
    EXPECT_DOUBLE_EQ(songJson(a->id).value(QStringLiteral("scrollSpeed")).toDouble(), std::min(140.0, refitted + 6));
}

TEST_F(StageView, KeysDriveTheStage)
{
    const auto a = song(QStringLiteral("A"));
    PerformanceScreen* view = open(a);
    // One step is a third of the view's height, for example 240 in a view 720 high. The offsets
    // are compared with a tolerance of 1 because the third need not be a whole number.
    const double step = view->height() / 3.0;

    // Paused: Down moves a third of the screen and stays paused; repeats step on.
    EXPECT_TRUE(keyHandled(Qt::Key_Down));
    EXPECT_NEAR(offset(), step, 1);
    EXPECT_FALSE(view->scroller().isPlaying());
    // The second argument marks the press as an auto-repeat. Down accepts repeats and keeps
    // stepping, while Space below refuses them so that a held key cannot flip between play and
    // pause.
    EXPECT_TRUE(keyHandled(Qt::Key_Down, true));
    EXPECT_NEAR(offset(), 2 * step, 1);
    EXPECT_TRUE(keyHandled(Qt::Key_PageUp));
    EXPECT_NEAR(offset(), step, 1);

    // Space toggles once however long it is held.
    EXPECT_TRUE(keyHandled(Qt::Key_Space));
    EXPECT_TRUE(view->scroller().isPlaying());
    EXPECT_FALSE(keyHandled(Qt::Key_Space, true));
    EXPECT_TRUE(view->scroller().isPlaying());
    // Playing: Down jumps and the scroll goes on.
    EXPECT_TRUE(keyHandled(Qt::Key_PageDown));
    EXPECT_NEAR(offset(), 2 * step, 1);
    EXPECT_TRUE(view->scroller().isPlaying());

    // B blacks out (pausing); any key wakes without resuming.
    EXPECT_TRUE(keyHandled(Qt::Key_B));
    EXPECT_TRUE(view->isBlackout());
    EXPECT_FALSE(view->scroller().isPlaying());
    EXPECT_TRUE(find(QStringLiteral("stage.blackout"))->isVisible());
    // The key that wakes the stage is used up by the waking: it counts as handled even though it
    // is just a letter.
    EXPECT_TRUE(keyHandled(Qt::Key_X));
    EXPECT_FALSE(view->isBlackout());
    EXPECT_FALSE(view->scroller().isPlaying());

    // Without a set, Right is handled and does nothing; Left and Home go back to the top.
    EXPECT_TRUE(keyHandled(Qt::Key_Right));
    // The same pointer means that no new stage was opened, which an equal song title alone would
    // not show.
    EXPECT_EQ(stage(), view);
    EXPECT_TRUE(keyHandled(Qt::Key_Left));
    EXPECT_EQ(offset(), 0);
    key(Qt::Key_Down);
    EXPECT_TRUE(keyHandled(Qt::Key_Home));
    EXPECT_EQ(offset(), 0);

    // Digits jump to the n-th labelled section; a number past them is not handled.
    EXPECT_TRUE(keyHandled(Qt::Key_2, false, QStringLiteral("2")));
    EXPECT_GT(offset(), 0);
    const double chorus = offset();
    EXPECT_TRUE(keyHandled(Qt::Key_3, false, QStringLiteral("3")));
    EXPECT_GT(offset(), chorus);
    EXPECT_FALSE(keyHandled(Qt::Key_4, false, QStringLiteral("4")));
    EXPECT_FALSE(keyHandled(Qt::Key_Q));
}

TEST_F(StageView, OneLabelledSectionHasNoJumpActionButOneStillJumps)
{
    // Twenty lines before the label put the chorus below the top, and twenty after it leave room
    // to scroll, so a jump shows up as an offset above zero.
    QString lyrics = QStringLiteral("[G]Intro line\n").repeated(20) + QStringLiteral("Chorus:\n") + QStringLiteral("[C]Sing it\n").repeated(20);
    PerformanceScreen* view = open(song(QStringLiteral("A"), lyrics));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("stage.sections")), nullptr);
    EXPECT_TRUE(keyHandled(Qt::Key_1, false, QStringLiteral("1")));
    EXPECT_GT(offset(), 0);
}

TEST_F(StageView, HandsFreeThroughASet)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    const auto c = song(QStringLiteral("C"));
    // The note takes a place of its own: A is at index 0, the note at 1, B at 2 and C at 3. C is
    // marked as played from the start.
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a), note(QStringLiteral("Tune to Drop D")), row(b), row(c, true)});

    open(a, gig);
    // The next song is B: the note between them is passed over here and turns up as a cue once B
    // opens.
    EXPECT_EQ(text(QStringLiteral("stage.next.title")), QStringLiteral("B"));
    // Left on the first song goes back to the top.
    key(Qt::Key_Down);
    key(Qt::Key_Left);
    EXPECT_EQ(stage()->song().title, QStringLiteral("A"));
    EXPECT_EQ(offset(), 0);

    // Drops what the earlier keys requested, so the list below holds only the pulse of moving on.
    haptics->clear();
    key(Qt::Key_MediaNext);
    ASSERT_EQ(stage()->song().title, QStringLiteral("B"));
    EXPECT_EQ(haptics->requests(), QStringList{QStringLiteral("medium")});
    EXPECT_EQ(find<StageCue>(QStringLiteral("stage.cues"))->text(), QStringLiteral("Tune to Drop D"));
    // A had been scrolled with Down before it was left, which sets it apart from the untouched
    // stage in the swipe test, where moving on marks nothing.
    EXPECT_TRUE(playedInStore(gig->id, 0));
    // C is played and A too: no next song.
    EXPECT_EQ(find(QStringLiteral("stage.next")), nullptr);
    // With no song left the key is still taken, so it does not fall through to other handlers, but
    // B stays open.
    EXPECT_TRUE(keyHandled(Qt::Key_N));
    EXPECT_EQ(stage()->song().title, QStringLiteral("B"));

    // B blacks out with the set time; a key wakes it.
    advance(65'000);
    key(Qt::Key_B);
    EXPECT_EQ(text(QStringLiteral("stage.blackout.hint")), QStringLiteral("tap to wake"));
    // 65 s read as 1:05. Matching only up to "1:0" leaves the last digit free, so a few seconds
    // spent elsewhere do not matter.
    EXPECT_TRUE(text(QStringLiteral("stage.blackout.set")).startsWith(QStringLiteral("set 1:0")));
    key(Qt::Key_Space);
    EXPECT_FALSE(stage()->isBlackout());

    // Left on B opens A again, marking nothing.
    key(Qt::Key_Left);
    EXPECT_EQ(stage()->song().title, QStringLiteral("A"));
    // Index 2 is B, because the note counts as an entry. Going back from a song does not mark it
    // as played.
    EXPECT_FALSE(playedInStore(gig->id, 2));
}

TEST_F(StageView, SwipesMoveThroughTheSet)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    // Distance decides for a slow drag: 80 to the left in 800 ms moves on and 79 does not. A fast
    // one needs less, as 60 in 100 ms, six times the speed of the slow 80, is enough.
    const struct {
        const char* what;
        double dx;
        qint64 ms;
        bool engage; // Space twice first: engaged, still paused
        const char* expected;
        bool aPlayed;
    } cases[] = {
        {"fast left: next, not performed so not marked", -60, 100, false, "B", false},
        {"fast left after engaging marks", -60, 100, true, "B", true},
        {"slow 80 px left: next", -80, 800, false, "B", false},
        {"slow 79 px left: nothing", -79, 800, false, "A", false},
        {"slow 80 px right on the first song: stays", 80, 800, false, "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new gig for each round, so a played mark from an earlier round cannot leak into this
        // one.
        const auto gig = addGig(QStringLiteral("Set"), on(3, 10), {row(a), row(b)});
        open(a, gig);
        if (c.engage) {
            // The first press starts the scroll and the second pauses it. The song then counts as
            // performed although nothing is moving when the drag comes.
            key(Qt::Key_Space);
            key(Qt::Key_Space);
        }
        haptics->clear();
        drag(c.dx, c.ms);
        EXPECT_EQ(stage()->song().title, QString::fromLatin1(c.expected));
        EXPECT_EQ(playedInStore(gig->id, 0), c.aPlayed);
        // Only the right swipe on the first song meets this condition. It has nowhere to go, yet
        // it still answers with a pulse.
        if (QString::fromLatin1(c.expected) == QLatin1String("A") && c.dx > 0) {
            EXPECT_EQ(haptics->requests(), QStringList{QStringLiteral("medium")});
        }
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(StageView, BackMarksAPerformedSongWithUndo)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a), row(b)});

    // Under 25 s untouched: nothing marked, no bar.
    open(a, gig);
    // One second short of the 25 s after which an untouched song counts as performed.
    advance(24'000);
    navigator->maybePop();
    settle();
    EXPECT_FALSE(playedInStore(gig->id, 0));
    EXPECT_EQ(snackText(), QString());

    // Ten minutes in the background do not count.
    open(a, gig);
    // Ten minutes away would be far past the limit if they counted. After returning, 20 s is still
    // too little and the next 5 s complete the 25 s, so only time in the foreground adds up.
    scope.appLifecycle->goInactive();
    advance(600'000);
    scope.appLifecycle->resume();
    advance(20'000);
    EXPECT_FALSE(stage()->wasPerformed());
    advance(5'000);
    EXPECT_TRUE(stage()->wasPerformed());
    QTest::mouseClick(stage()->findChild<QAbstractButton*>(QStringLiteral("stage.back")), Qt::LeftButton);
    // The mark and the bar are read only after the first page is back on top, because they belong
    // to the leaving.
    ASSERT_TRUE(waitUntil([this] { return navigator->top()->name() == QLatin1String("first"); }));
    settle();
    EXPECT_TRUE(playedInStore(gig->id, 0));
    EXPECT_EQ(snackText(), QStringLiteral("“A” marked as played"));
    // The bar's action takes the mark back in the store too. This also leaves the entry unplayed
    // for the rehearsal check that follows.
    pressSnackAction();
    EXPECT_FALSE(playedInStore(gig->id, 0));

    // Rehearsal never marks.
    open(a, gig, true);
    EXPECT_NE(find(QStringLiteral("stage.rehearsal")), nullptr);
    // In a show this key press would be enough to count the song as performed. In a rehearsal it
    // must still leave no mark.
    key(Qt::Key_Space);
    navigator->maybePop();
    settle();
    EXPECT_FALSE(playedInStore(gig->id, 0));
}

TEST_F(StageView, ShowClockStartsForAShowNotForARehearsal)
{
    const auto a = song(QStringLiteral("A"));
    auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a)});
    await(scope.setlistController->setTargetMinutes(gig, 45));
    // Fetched again by id so that the stage opens with the set as the controller holds it after
    // the target was stored.
    gig = scope.setlistController->setlistById(gig->id);

    // The rehearsal comes first, while no show has started the clock yet. Afterwards a running
    // clock would not tell which of the two had started it.
    open(a, gig, true);
    EXPECT_FALSE(scope.clockOfShow->isRunning());
    navigator->maybePop();
    settle();

    open(a, gig);
    ASSERT_TRUE(waitUntil([this] { return scope.clockOfShow->isRunning(); }));
    auto* pill = find<SetClock>(QStringLiteral("stage.setClock"));
    ASSERT_NE(pill, nullptr);
    // Exactly on the 45-minute target the set is not over time; one second more makes it so.
    advance(45 * 60'000);
    EXPECT_EQ(pill->findChild<TextLabel*>()->text().isEmpty(), false);
    EXPECT_FALSE(pill->isOverTime());
    advance(1'000);
    EXPECT_TRUE(pill->isOverTime());
}

TEST_F(StageView, ControlsTransposeCountOffAndPanel)
{
    auto a = std::make_shared<Song>(Song{.title = QStringLiteral("A"), .lyrics = chordSheet()});
    a->bpm = 120;
    await(scope.setlistController->saveSong(a));
    PerformanceScreen* view = open(scope.setlistController->songById(a->id));

    // Transpose stays within ±11.
    auto* up = find<QAbstractButton>(QStringLiteral("stage.transpose.up"));
    // Thirteen presses are two more than the limit allows, so the value must stop at 11 rather
    // than wrap or go on.
    for (int i = 0; i < 13; ++i)
        up->click();
    settle();
    EXPECT_EQ(view->transpose(), 11);
    EXPECT_EQ(text(QStringLiteral("stage.transpose.value")), QStringLiteral("+11"));

    // Count-off at 120 BPM: 1 to 4, 500 ms each, then gone; it starts nothing.
    find<QAbstractButton>(QStringLiteral("stage.countOff"))->click();
    settle();
    // The count is already at 1 when the click has settled, so the list starts with that beat and
    // the loop adds the four changes after it.
    QList<int> beats{view->countOffBeat()};
    for (int i = 0; i < 4; ++i) {
        // At 120 BPM a beat lasts 60000 / 120 = 500 ms. Checking at 499 and again one later pins
        // each change to its exact moment. The fourth change goes from 4 to 0, meaning no count is
        // shown.
        advance(499);
        EXPECT_EQ(view->countOffBeat(), beats.last());
        advance(1);
        beats << view->countOffBeat();
    }
    EXPECT_EQ(beats, (QList<int>{1, 2, 3, 4, 0}));
    EXPECT_FALSE(view->scroller().isPlaying());

    // The panel hides 5 s after the last press inside it.
    find<QAbstractButton>(QStringLiteral("stage.panelButton"))->click();
    settle();
    EXPECT_TRUE(view->controlsShown());
    advance(4'000);
    QTest::mouseClick(find(QStringLiteral("stage.font.up")), Qt::LeftButton);
    // Now 8 s after the panel opened but only 4 s after the press, so the panel stays only if the
    // press restarted the 5 s wait.
    advance(4'000);
    EXPECT_TRUE(view->controlsShown());
    advance(1'000);
    EXPECT_FALSE(view->controlsShown());

    // Leaving keeps the transposition with the song.
    navigator->maybePop();
    settle();
    EXPECT_EQ(songJson(a->id).value(QStringLiteral("transpose")).toInt(), 11);
}

TEST_F(StageView, LeavingSavesOnlyWhatTheStageChangedOntoAnEditMadeMeanwhile)
{
    const auto a = song(QStringLiteral("A"), chordSheet(), 200);
    PerformanceScreen* view = open(a);

    // While the stage is open the song is edited elsewhere, as the library editor saves its copy.
    auto edited = std::make_shared<Song>(*scope.setlistController->songById(a->id));
    edited->title = QStringLiteral("A, second draft");
    edited->lyrics = chordSheet() + QStringLiteral("[G]One more line\n");
    edited->bpm = 132;
    await(scope.setlistController->saveSong(edited));

    find<QAbstractButton>(QStringLiteral("stage.transpose.up"))->click();
    find<QAbstractButton>(QStringLiteral("stage.speed.up"))->click();
    settle();
    ASSERT_TRUE(view->scroller().pinned());
    // Remembered now, because the view is gone once the page has been popped.
    const double pinned = view->scroller().speed();
    EXPECT_EQ(view->song().title, QStringLiteral("A")) << "the stage shows what it opened with";
    navigator->maybePop();
    settle();

    const QJsonObject stored = songJson(a->id);
    // The stage still holds the old title. Saving its whole copy on leaving would bring "A" back,
    // so only the transposition and the speed may be laid over the stored song.
    EXPECT_EQ(stored.value(QStringLiteral("title")).toString(), QStringLiteral("A, second draft"));
    EXPECT_EQ(stored.value(QStringLiteral("lyrics")).toString(), edited->lyrics);
    EXPECT_EQ(stored.value(QStringLiteral("bpm")).toInt(), 132);
    EXPECT_EQ(stored.value(QStringLiteral("transpose")).toInt(), 1);
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("scrollSpeed")).toDouble(), pinned);
    // The controller's song in memory has to agree with the store, or a later save from it would
    // undo the edit.
    EXPECT_EQ(scope.setlistController->songById(a->id)->title, QStringLiteral("A, second draft"));
}

TEST_F(StageView, NarrowScreenFoldsTheToolsIntoAMenu)
{
    PerformanceScreen* view = open(song(QStringLiteral("A")));
    const struct {
        int width;
        bool menu;
    } cases[] = {{479, true}, {480, false}, {1280, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 720);
        settle();
        // Stops the test if the window did not take the requested width, since the 479 and 480
        // cases mean something only at exactly those sizes.
        ASSERT_EQ(view->width(), c.width);
        // The menu and the separate tool never show together: at 479 the menu stands in for the
        // tuner button, and from 480 on the button is back.
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("stage.more")) != nullptr, c.menu);
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("stage.tuner")) != nullptr, !c.menu);
    }
}

TEST_F(StageView, SongsWithoutLyrics)
{
    const auto empty = song(QStringLiteral("Quiet"), QString());
    const auto plain = song(QStringLiteral("Plain"), QStringLiteral("Just words\nno chords"));
    // Outside a set a song without lyrics shows a message with its own way back. The same song
    // inside a set is shown as an instrumental, so the player can carry on to the next one.
    open(empty);
    EXPECT_EQ(text(QStringLiteral("stage.noLyrics.title")), QStringLiteral("This song has no lyrics yet"));
    QTest::mouseClick(find(QStringLiteral("stage.noLyrics.back")), Qt::LeftButton);
    settle();
    EXPECT_EQ(stage(), nullptr);

    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(empty), row(plain)});
    open(empty, gig);
    EXPECT_EQ(text(QStringLiteral("stage.instrumental.title")), QStringLiteral("Instrumental"));
    EXPECT_NE(find(QStringLiteral("stage.next")), nullptr);
    key(Qt::Key_Right);
    ASSERT_EQ(stage()->song().title, QStringLiteral("Plain"));
    // No chords: no transpose control and no chord size in the panel.
    EXPECT_EQ(find(QStringLiteral("stage.transpose")), nullptr);
    EXPECT_EQ(find(QStringLiteral("stage.chord")), nullptr);
}

} // namespace

namespace {

// The stage paints the pack's dark theme over a light app, and the app's own theme when the dark
// stage is off; the display sheet's switch re-themes the open stage at once.
TEST_F(StageView, DarkStageFollowsTheSetting)
{
    PerformanceScreen* view = open(song(QStringLiteral("A")));
    // Reads one pixel, halfway across and 6 above the bottom edge, where the bare surface is
    // expected. Each call grabs the view anew, so it reports the current painting and not an
    // earlier one.
    auto probe = [&] { return view->grab().toImage().pixelColor(view->width() / 2, view->height() - 6); };
    // Built from the app's own seed, so the expected colour follows the theme in use instead of a
    // fixed value.
    const QColor darkSurface = AppTheme::dark(scope.theme->seed()).colors.surface;
    EXPECT_EQ(probe(), darkSurface);
    scope.stage->setDarkStage(false);
    settle();
    EXPECT_EQ(probe(), uiColours().surface);
    scope.stage->setDarkStage(true);
    settle();
    EXPECT_EQ(probe(), darkSurface);
}

} // namespace

namespace {

// Adds the steps that the tests of the length sheet share: open it from the chip, type, press a
// button, and read back the stored duration.
class StageLength : public StageView
{
protected:
    // Opens the length sheet from the speed controls' chip and answers it.
    void answer(const QString& typed, const char* button)
    {
        find<QAbstractButton>(QStringLiteral("stage.speed.length"))->click();
        settle();
        auto* field = find<QLineEdit>(QStringLiteral("stageLength.field.field"));
        // A failed ASSERT leaves this helper only, not the test that called it; it is here to keep
        // a null field from being used.
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        auto* press = find<QAbstractButton>(QLatin1String(button));
        ASSERT_NE(press, nullptr);
        press->click();
        settle();
    }
    // Returns the raw JSON value so that callers can tell a cleared length, stored as null, from a
    // number.
    QJsonValue storedLength(const QString& id) { return songJson(id).value(QStringLiteral("durationSec")); }
};

TEST_F(StageLength, SavingALengthRefitsAndKeepsWhatIsNoTime)
{
    // The songs start at 200 s, so 200 means that the entry was turned down. "4:10" is 4 * 60 + 10
    // = 250, a bare "245" is taken as seconds, and an empty field removes the length, which
    // nullopt stands for.
    const struct {
        const char* typed;
        std::optional<qint64> stored;
    } cases[] = {
        {"0:00", 200},
        {"x", 200},
        {"4:10", 250},
        {"245", 245},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto a = song(QStringLiteral("A"), chordSheet(), 200);
        PerformanceScreen* view = open(a);
        answer(QString::fromLatin1(c.typed), "stageLength.save");
        if (c.stored) {
            EXPECT_EQ(storedLength(a->id).toInteger(), *c.stored);
            auto* bar = view->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->verticalScrollBar();
            // The speed must follow the new length at once, with the stage still open: a range of
            // 3000 gives 15 at 200 s and 12 at 250 s.
            EXPECT_DOUBLE_EQ(view->scroller().speed(), std::clamp(bar->maximum() / double(*c.stored), 8.0, 140.0));
        } else {
            EXPECT_TRUE(storedLength(a->id).isNull());
        }
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(StageLength, BackToAutoDropsTheSongsOwnSpeed)
{
    auto a = std::make_shared<Song>(Song{.title = QStringLiteral("A"), .lyrics = chordSheet()});
    a->durationSec = 200;
    // A speed stored with the song makes the stage open as pinned, although the length alone would
    // allow a fit.
    a->scrollSpeed = 50;
    await(scope.setlistController->saveSong(a));
    PerformanceScreen* view = open(scope.setlistController->songById(a->id));
    // Its own speed holds against the length until "Back to auto".
    EXPECT_DOUBLE_EQ(view->scroller().speed(), 50);
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("stage.speed.length"))->text(), QStringLiteral("3:20 · pinned"));
    find<QAbstractButton>(QStringLiteral("stage.speed.length"))->click();
    settle();
    find<QAbstractButton>(QStringLiteral("stageLength.auto"))->click();
    settle();
    auto* bar = view->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->verticalScrollBar();
    EXPECT_DOUBLE_EQ(view->scroller().speed(), std::clamp(bar->maximum() / 200.0, 8.0, 140.0));
    EXPECT_FALSE(view->scroller().pinned());
    // Read while the stage is still open, so dropping the song's own speed does not wait for
    // leaving.
    EXPECT_TRUE(songJson(a->id).value(QStringLiteral("scrollSpeed")).isNull());
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("stage.speed.length"))->text(), QStringLiteral("Auto · 3:20"));
}

} // namespace

namespace {

TEST_F(StageView, MetronomeButtonRunsTheClickAndMovingOnStopsIt)
{
    auto a = std::make_shared<Song>(Song{.title = QStringLiteral("A"), .lyrics = chordSheet()});
    a->bpm = 120;
    await(scope.setlistController->saveSong(a));
    const auto b = song(QStringLiteral("B"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(scope.setlistController->songById(a->id)), row(b)});
    PerformanceScreen* view = open(scope.setlistController->songById(a->id), gig);
    auto* button = find<QAbstractButton>(QStringLiteral("stage.metronome"));
    // The metronome becomes ready some time after the stage opens, so the test waits for that
    // before it checks the button and presses it.
    ASSERT_TRUE(waitUntil([&] { return view->metronome().isReady(); }));
    settle();
    EXPECT_EQ(button->toolTip(), plainToolTip(QStringLiteral("Metronome (120 BPM)")));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(view->wasPerformed());
    button->click();
    settle();
    EXPECT_TRUE(view->metronome().isRunning());
    // Starting the click is enough to count the song as performed, with no scrolling and no 25 s
    // wait.
    EXPECT_TRUE(view->wasPerformed());
    button->click();
    settle();
    EXPECT_FALSE(view->metronome().isRunning());

    // Started once more so that a running click meets the change of song.
    button->click();
    settle();
    ASSERT_TRUE(view->metronome().isRunning());
    // What the click said last before the view went: it was stopped, not just dropped.
    QList<bool> running;
    // The pointer is taken before the key press because the view is replaced by it. Afterwards
    // only the recorded values are read, never the metronome itself.
    PracticeMetronome* click = &view->metronome();
    QObject::connect(click, &PracticeMetronome::changed, &window, [&running, click] { running << click->isRunning(); });
    key(Qt::Key_Right);
    EXPECT_EQ(stage()->song().title, QStringLiteral("B"));
    // Without any change reported there would be no last element to read, so the test has to end
    // here.
    ASSERT_FALSE(running.isEmpty());
    EXPECT_FALSE(running.last());
}

} // namespace
