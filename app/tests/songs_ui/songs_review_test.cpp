/*
 * Brings the songs screens into one state after another and saves a picture of the window for each
 * look. The usual round is to apply a look, push a page, save and pop back to the first page. The
 * library moves in one direction within a test, from not loaded through loaded and empty to
 * seeded, so the pictures of an earlier stage must be taken before the next call to loadAll or
 * seedLibrary. Most tests leave the judging to the reader of the pictures, but the one for the
 * smallest window also checks positions itself.
 */
#include "songs_home_fixture.h"

#include "build_tree.h"
#include "features/notes/screens/album_songs_picker.h"
#include "features/notes/screens/appearance_sheet.h"
#include "features/notes/screens/folder_notes_screen.h"
#include "features/notes/screens/notes_list_screen.h"
#include "features/notes/screens/notes_search_screen.h"
#include "features/notes/screens/pick_appearance.h"
#include "features/notes/screens/reorder_folders_screen.h"
#include "features/notes/screens/song_card.h"
#include "features/notes/screens/songs_widgets.h"
#include "features/notes/screens/tagged_notes_screen.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/status_pill.h"
#include "kit/ui/ui_theme.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QLineEdit>

#include <algorithm>
#include <utility>

// Renders the Songs space's screens into build/ui-review/ for people to look at, in three looks,
// at 1280 × 720 from the fixed library on 2026-03-14 10:00.
namespace {

class SongsReviewTest : public SongsUiTest
{
protected:
    // Moves the pointer far away from the window so that no widget is pictured in its hover state.
    SongsReviewTest() { QCursor::setPos(-1000, -1000); }

    // Settles after the theme change, so a page opened next starts out in the new look.
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        settle();
    }
    // Makes the folder when it is missing, parents included, and does no harm when it is there, so
    // every save can call it.
    static QString reviewDir()
    {
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        return dir;
    }
    // Screen, state and look together make the file name, as in songs-home-busy- followed by the
    // look's name. The same three values used twice would overwrite the first picture, so each
    // screen and state pair belongs to one place in these tests.
    void save(const QString& screen, const QString& state, const ReviewLook& look)
    {
        settle();
        const QString path = QStringLiteral("%1/songs-%2-%3-%4.png").arg(reviewDir(), screen, state, QString::fromLatin1(look.name));
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    // Clears pages, sheets and the snack bar between pictures. It ends by moving time on a second,
    // so the next picture starts from a page at rest.
    void popToFirst()
    {
        navigator->popUntilFirst();
        snackBars->hideCurrent();
        settle();
        advance(1000);
    }
};

} // namespace

TEST_F(SongsReviewTest, SongsHome)
{
    // Nothing has been loaded yet, which is what keeps the page in its busy state. This loop has
    // to stay ahead of loadAll.
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openHome();
        save(QStringLiteral("home"), QStringLiteral("busy"), look);
        popToFirst();
    }
    // The text is not JSON at all, so the load that follows fails and the page has an error to
    // show.
    writeStore(QStringLiteral("notes.json"), "{ not json");
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openHome();
        save(QStringLiteral("home"), QStringLiteral("error"), look);
        popToFirst();
    }
}

TEST_F(SongsReviewTest, SongsHomeStates)
{
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openHome();
        save(QStringLiteral("home"), QStringLiteral("empty"), look);
        popToFirst();
    }
    // Takes away the notes file of the empty stage before the library is seeded. A file that isn't
    // there makes remove return false, which is ignored.
    QFile::remove(dataDir() + QStringLiteral("/notes.json"));
    seedLibrary();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        SongsHomeScreen* page = openHome();
        save(QStringLiteral("home"), QStringLiteral("filled"), look);
        // Two songs are held so that the picture shows a selection of more than one.
        pressAndHold(QStringLiteral("songCard.") + songs[QStringLiteral("Night drive")]->id);
        pressAndHold(QStringLiteral("songCard.") + songs[QStringLiteral("Salt")]->id);
        save(QStringLiteral("home"), QStringLiteral("selecting"), look);
        // Clears the selection first, because the selection bar stands in place of the header.
        page->handleBack();
        settle();
        find<QLineEdit>(QStringLiteral("searchPill.field"))->setText(QStringLiteral("harbour"));
        settle();
        save(QStringLiteral("home"), QStringLiteral("search"), look);
        // The query would survive the switch to the covers shelf, so it is emptied before that
        // picture.
        find<QLineEdit>(QStringLiteral("searchPill.field"))->setText(QString());
        settle();
        click(QStringLiteral("songsHome.shelf.covers"));
        save(QStringLiteral("home"), QStringLiteral("covers"), look);
        popToFirst();
    }
}

// At the smallest window the page lies above the spaces bar: the first row of songs shows in full
// and clear of the shell's create button, and no chip that shows lies under that button.
TEST_F(SongsReviewTest, SongsHomeAtTheSmallestWindow)
{
    seedLibrary();
    // The window gets its size before any page is opened, and the assertion below confirms that
    // the page really has it.
    window.resize(kSmallSpacePage);
    settle();
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        apply(look);
        SongsHomeScreen* page = openHome();
        settle(); // the page rebuilds once it knows it is short
        ASSERT_EQ(page->size(), kSmallSpacePage);
        // The create button's place is calculated, not read from a widget. Its corner is mapped
        // from the page to the window, so it can be compared with the card and chip positions,
        // which are in window coordinates too.
        const QRect create(page->mapTo(&window, createButtonOverPage(page->size()).topLeft()),
            QSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter));
        QList<SongCard*> cards = page->findChildren<SongCard*>();
        ASSERT_FALSE(cards.isEmpty());
        const auto top = [](const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); };
        // findChildren does not return widgets in reading order, so the cards are sorted by top
        // edge and then by left edge. The loop below relies on this to stop at the first card that
        // starts lower than the first row.
        std::sort(cards.begin(), cards.end(), [&top](SongCard* a, SongCard* b) {
            return std::pair(top(a).y(), top(a).x()) < std::pair(top(b).y(), top(b).x());
        });
        for (SongCard* card : cards) {
            if (top(card).y() != top(cards.first()).y())
                break;
            EXPECT_EQ(shownRect(card).height(), card->height()) << "a card of the first row is cut";
            // QRect::bottom is the last row of pixels inside the rectangle. A card from 100 with a
            // height of 50 ends at 149 and just clears a button that starts at 150.
            EXPECT_LT(shownRect(card).bottom(), create.top()) << "a card of the first row lies under the create button";
        }
        // Two unrelated widget types go into one list so that the same check covers both.
        QList<QWidget*> chips;
        for (StatusPill* pill : page->findChildren<StatusPill*>())
            chips << pill;
        for (StepDotWidget* dot : page->findChildren<StepDotWidget*>())
            chips << dot;
        for (QWidget* chip : chips) {
            // Hidden chips still have a position, which may well fall under the button, so they
            // are left out.
            if (chip->isVisible()) {
                EXPECT_FALSE(shownRect(chip).intersects(create)) << chip->objectName().toStdString();
            }
        }
        save(QStringLiteral("home"), QString::fromLatin1(kSmallState), look);
        popToFirst();
    }
}

TEST_F(SongsReviewTest, AlbumsSearchAndSheets)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        pushPage(new NotesListScreen(scope), QStringLiteral("albums"));
        save(QStringLiteral("albums"), QStringLiteral("busy"), look);
        popToFirst();
    }
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        pushPage(new NotesListScreen(scope), QStringLiteral("albums"));
        save(QStringLiteral("albums"), QStringLiteral("empty"), look);
        popToFirst();
        // No album id means the page for songs without an album.
        pushPage(new FolderNotesScreen(scope, std::nullopt), QStringLiteral("album"));
        save(QStringLiteral("singles"), QStringLiteral("empty"), look);
        popToFirst();
        pushPage(new NotesSearchScreen(scope), QStringLiteral("search"));
        save(QStringLiteral("search"), QStringLiteral("empty"), look);
        popToFirst();
    }
    QFile::remove(dataDir() + QStringLiteral("/notes.json"));
    seedLibrary();
    // This album gets no songs, so an empty album can be pictured while the library itself is
    // full.
    const auto empty = addAlbum(QStringLiteral("Sketches"));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        pushPage(new NotesListScreen(scope), QStringLiteral("albums"));
        save(QStringLiteral("albums"), QStringLiteral("filled"), look);
        popToFirst();
        pushPage(new FolderNotesScreen(scope, albums[QStringLiteral("Demos")]->id), QStringLiteral("album"));
        save(QStringLiteral("album"), QStringLiteral("filled"), look);
        popToFirst();
        auto* sketches = new FolderNotesScreen(scope, empty->id);
        pushPage(sketches, QStringLiteral("album"));
        save(QStringLiteral("album"), QStringLiteral("empty"), look);
        // The picker opens over the page just pushed, and the single popToFirst after the picture
        // clears both.
        sketches->openAddSongs();
        settle();
        save(QStringLiteral("albumpicker"), QStringLiteral("filled"), look);
        popToFirst();
        pushPage(new TaggedNotesScreen(scope, QStringLiteral("rock")), QStringLiteral("tag"));
        save(QStringLiteral("tag"), QStringLiteral("filled"), look);
        popToFirst();
        auto* search = new NotesSearchScreen(scope);
        pushPage(search, QStringLiteral("search"));
        search->field()->setText(QStringLiteral("harbour"));
        settle();
        save(QStringLiteral("search"), QStringLiteral("results"), look);
        // The same page serves both search pictures, because setting the text replaces the earlier
        // query.
        search->field()->setText(QStringLiteral("xyz"));
        settle();
        save(QStringLiteral("search"), QStringLiteral("nomatch"), look);
        popToFirst();
        pushPage(new ReorderFoldersScreen(scope), QStringLiteral("reorder"));
        save(QStringLiteral("reorder"), QStringLiteral("filled"), look);
        popToFirst();
    }
}

TEST_F(SongsReviewTest, SheetsOverTheAlbumPages)
{
    loadAll();
    // The library holds one song with neither title nor text, and the picker is still pictured as
    // empty.
    addSong(Note{.title = QStringLiteral(""), .body = QStringLiteral("")});
    const auto demos = addAlbum(QStringLiteral("Demos"));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        auto* page = new FolderNotesScreen(scope, demos->id);
        pushPage(page, QStringLiteral("album"));
        page->openAddSongs();
        settle();
        save(QStringLiteral("albumpicker"), QStringLiteral("empty"), look);
        popToFirst();
        // The task is kept but not awaited. Nobody answers the sheet, so waiting for its result
        // here would hold up the test.
        QCoro::Task<std::optional<Appearance>> a = pickAppearance(firstPage, scope, QStringLiteral("album"),
            Appearance{.iconKey = QStringLiteral("star"), .colorValue = 0xFF368352, .imageFileName = {}});
        settle();
        save(QStringLiteral("appearance"), QStringLiteral("filled"), look);
        popToFirst();
        QImage photo(64, 64, QImage::Format_RGB32);
        photo.fill(QColor(0xE0, 0x90, 0x30));
        photo.save(home.path() + QStringLiteral("/p.png"));
        // The sheet takes the name the image store gives the picture, not a path, so the file has
        // to be imported first.
        const QString name = await(scope.images->importImage(home.path() + QStringLiteral("/p.png")));
        QCoro::Task<std::optional<Appearance>> b = pickAppearance(firstPage, scope, QStringLiteral("album"),
            Appearance{.iconKey = {}, .colorValue = 0xFF8A3838, .imageFileName = name});
        settle();
        save(QStringLiteral("appearance"), QStringLiteral("photo"), look);
        popToFirst();
    }
}
