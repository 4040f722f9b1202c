/*
 * Saves pictures of the stage view, the song search and the live performance sheet in each look of
 * a shared list. No picture is compared with a reference; the tests fail when a step on the way
 * breaks or a file can't be saved. For each look a test applies it, opens a page, brings it into a
 * state, snaps it and goes back to the first page. Looks and settings stay in force until changed,
 * so the order of the steps decides what a picture shows.
 */
#include "stage_view_fixture.h"

#include "features/notes/ui/audio_player_tile.h"
#include "features/setlist/screens/live_performance_sheet.h"
#include "features/setlist/screens/song_search_screen.h"
#include "kit/theme/theme_controller.h"

#include <QFile>
#include "build_tree.h"
#include "support/review_looks.h"

#include <QDir>
#include <QSet>

namespace {

class StageViewReview : public StageView
{
protected:
    void useLook(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        settle();
    }
    // The state, the screen and the look make up the file name: "filled" on the default screen
    // gives setlist-stage-filled- and the look's name. A failed ASSERT here leaves only snap(),
    // and the test goes on with its next step.
    void snap(const QString& state, const ReviewLook& look, const QString& screen = QStringLiteral("stage"))
    {
        settle();
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        const QString path =
            dir + QStringLiteral("/setlist-%1-%2-%3.png").arg(screen, state, QLatin1String(look.name));
        // Each state has its own picture: a second shot under the same name would replace it.
        ASSERT_FALSE(m_written.contains(path)) << path.toStdString() << " written twice";
        m_written.insert(path);
        ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    // Run between states so that the next page is opened afresh; find() searches the whole window
    // and could otherwise meet a widget of the same name in an older page.
    void leaveAll()
    {
        navigator->popUntilFirst();
        settle();
    }

private:
    // googletest builds a new fixture for each test, so this catches repeats within one test only.
    // Across tests the screen part of the name, stage, songsearch or livesheet, keeps the files
    // apart.
    QSet<QString> m_written;
};

TEST_F(StageViewReview, Pictures)
{
    auto lead = std::make_shared<Song>(Song{.title = QStringLiteral("Harbour Lights"), .lyrics = chordSheet()});
    lead->songKey = QStringLiteral("G");
    lead->bpm = 96;
    lead->durationSec = 215;
    await(scope.setlistController->saveSong(lead));
    const auto next = song(QStringLiteral("Paper Boats"));
    // With no lyrics at all, this song serves the two pictures of a stage without a sheet: opened
    // alone and opened as part of the gig.
    const auto quiet = song(QStringLiteral("Interlude"), QString());
    SetlistItem cued = row(scope.setlistController->songById(lead->id));
    cued.cue = QStringLiteral("Capo 2 · start soft");
    auto gig = addGig(QStringLiteral("Friday at the Anchor"), on(3, 10),
        {note(QStringLiteral("Thank the sound engineer")), cued, row(next), row(quiet)});
    await(scope.setlistController->setTargetMinutes(gig, 45));
    // Fetched again after the target is set, so the screens opened below get the set with its 45
    // minutes.
    gig = scope.setlistController->setlistById(gig->id);
    const auto leadSong = scope.setlistController->songById(lead->id);

    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // Needed in each round, since the round before ends with the dark stage switched off for
        // its last picture.
        scope.stage->setDarkStage(true);
        open(leadSong, gig, false, {QStringLiteral("Thank the sound engineer")});
        // Counted in milliseconds: 754,000 of them move the clock on by 12 minutes 34 seconds, so
        // the set clock has time to show against its target.
        advance(12 * 60'000 + 34'000);
        snap(QStringLiteral("filled"), look);
        find<QAbstractButton>(QStringLiteral("stage.countOff"))->click();
        snap(QStringLiteral("countoff"), look);
        // At the song's 96 beats a minute a beat lasts 625 ms, so this lets 4.8 beats go by
        // between the count-off picture and the blackout.
        advance(3'000);
        key(Qt::Key_B);
        snap(QStringLiteral("blackout"), look);
        key(Qt::Key_Space);
        find<QAbstractButton>(QStringLiteral("stage.display"))->click();
        snap(QStringLiteral("display"), look);
        leaveAll();

        // Without the set's clock and cues above it, the whole side panel shows.
        open(leadSong);
        find<QAbstractButton>(QStringLiteral("stage.panelButton"))->click();
        snap(QStringLiteral("controls"), look);
        // Follows on from the picture before, with the panel still open. The sections picture
        // after it starts from a newly opened stage, so the panel is not in it.
        find<QAbstractButton>(QStringLiteral("stage.speed.length"))->click();
        snap(QStringLiteral("length"), look);
        leaveAll();
        open(leadSong);
        find<QAbstractButton>(QStringLiteral("stage.sections"))->click();
        snap(QStringLiteral("sections"), look);
        leaveAll();

        open(leadSong, gig, true);
        snap(QStringLiteral("rehearsal"), look);
        leaveAll();
        open(quiet);
        snap(QStringLiteral("nolyrics"), look);
        leaveAll();
        open(quiet, gig);
        snap(QStringLiteral("instrumental"), look);
        leaveAll();

        scope.stage->setDarkStage(false);
        open(leadSong, gig);
        snap(QStringLiteral("light-stage"), look);
        leaveAll();
    }
    scope.stage->setDarkStage(true);
    // The theme lives in one instance shared by the whole process, so the last look would
    // otherwise stay in force after this test. The other two tests end the same way.
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}

TEST_F(StageViewReview, SongSearchPictures)
{
    // Has to run before this test saves its songs, as the page is meant to have nothing to list.
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        pushPage(new SongSearchScreen(scope), QStringLiteral("songSearch"));
        snap(QStringLiteral("empty"), look, QStringLiteral("songsearch"));
        leaveAll();
    }
    auto cover = std::make_shared<Song>(Song{.category = SongCategory::covers, .title = QStringLiteral("Harbour Lights"),
        .artist = QStringLiteral("The Larks"), .lyrics = chordSheet()});
    cover->bpm = 96;
    await(scope.setlistController->saveSong(cover));
    // This song and the next two try the tiles at their limits: lyrics without chords, a title too
    // long for a tile and a title of spaces only.
    song(QStringLiteral("Paper Boats"), QStringLiteral("Plain words only"));
    song(QStringLiteral("A very long title that keeps going past the edge of any reasonable tile on the page"));
    song(QStringLiteral("   "));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        pushPage(new SongSearchScreen(scope), QStringLiteral("songSearch"));
        snap(QStringLiteral("filled"), look, QStringLiteral("songsearch"));
        // These letters occur in no title, artist or lyrics saved above, so nothing matches. The
        // field needs no clearing afterwards, because the next look gets a new screen.
        find<QLineEdit>(QStringLiteral("songSearch.field"))->setText(QStringLiteral("xyz"));
        snap(QStringLiteral("nomatch"), look, QStringLiteral("songsearch"));
        leaveAll();
    }
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}

TEST_F(StageViewReview, LiveSheetPictures)
{
    const auto a = song(QStringLiteral("Harbour Lights"));
    auto gig = addGig(QStringLiteral("Friday at the Anchor"), on(3, 14), {row(a)});
    const QString folder = await(scope.audio->folder());
    // An empty file is enough for desk.wav to be found in the audio folder. phone.mp3, attached
    // further down, is not created, so the filled sheet has one recording with a file and one
    // without.
    QFile file(folder + QStringLiteral("/desk.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // Started without waiting for its result, so the test can snap the sheet while it is open.
        // The sheet is told the gig's id and the row, here the only one, and not the item itself.
        fireAndForget(showLivePerformanceSheet(firstPage, scope, gig->id, 0, a->title));
        snap(QStringLiteral("empty"), look, QStringLiteral("livesheet"));
        leaveAll();
    }
    SetlistItem filled = scope.setlistController->setlistById(gig->id)->items.first();
    AudioAttachment desk;
    desk.fileName = QStringLiteral("desk.wav");
    desk.label = QStringLiteral("Desk mix — live");
    AudioAttachment phone;
    phone.fileName = QStringLiteral("phone.mp3");
    phone.label = QStringLiteral("Sam's phone");
    await(scope.setlistController->addLiveRecording(gig, 0, desk));
    await(scope.setlistController->addLiveRecording(gig, 0, phone));
    await(scope.setlistController->setLiveNotes(gig, 0, QStringLiteral("Crowd sang the last chorus on their own.")));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        fireAndForget(showLivePerformanceSheet(firstPage, scope, gig->id, 0, a->title));
        settle();
        // Each tile finds its file on a worker first.
        ASSERT_TRUE(waitUntil([this] {
            const auto tiles = window.findChildren<AudioPlayerTile*>();
            return tiles.size() == 2 && std::all_of(tiles.begin(), tiles.end(), [](AudioPlayerTile* t) { return t->isResolved(); });
        }));
        settle();
        snap(QStringLiteral("filled"), look, QStringLiteral("livesheet"));
        leaveAll();
    }
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // The gig has a single item at row 0, so row 7 asks for an item that does not exist.
        fireAndForget(showLivePerformanceSheet(firstPage, scope, gig->id, 7, a->title));
        snap(QStringLiteral("gone"), look, QStringLiteral("livesheet"));
        leaveAll();
    }
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}

} // namespace
