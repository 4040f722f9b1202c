/*
 * Drives the song search page in a test window: its messages, matching, order of results,
 * late-made rows, and the way from a row to the stage. The fixture class puts a page factory into
 * the app routes, and tests either push that page themselves or reach it through the stage's
 * search button. They change the library through the setlist controller, settle so the page can
 * catch up, then compare results() with widgets found by object name.
 */
#include "stage_view_fixture.h"

#include "features/setlist/screens/song_search_screen.h"
#include "features/setlist/ui/song_tile.h"

namespace {

class SongSearch : public StageView
{
protected:
    SongSearch()
    {
        scope.appRoutes.songSearch = [this]() -> QWidget* { return new SongSearchScreen(scope); };
    }
    SongSearchScreen* openSearch()
    {
        pushPage(scope.appRoutes.songSearch(), QStringLiteral("songSearch"));
        // The cast gives null if the top page holds another kind of widget, so the push has to be
        // complete by now.
        return qobject_cast<SongSearchScreen*>(navigator->top()->content());
    }
    void type(const QString& query)
    {
        find<QLineEdit>(QStringLiteral("songSearch.field"))->setText(query);
        settle();
    }
    QStringList titles(SongSearchScreen* search) const
    {
        QStringList out;
        for (const auto& song : search->results())
            out << song->title;
        return out;
    }
};

TEST_F(SongSearch, MessagesForAnEmptyLibraryAndForNoMatch)
{
    // The page stays open while the library goes from no songs to one, so both messages must come
    // from the same screen.
    openSearch();
    EXPECT_EQ(text(QStringLiteral("songSearch.message")), QStringLiteral("No songs in your library yet."));
    song(QStringLiteral("Harbour Lights"));
    settle();
    type(QStringLiteral("xyz"));
    EXPECT_EQ(text(QStringLiteral("songSearch.message")), QStringLiteral("No songs match “xyz”."));
    EXPECT_TRUE(find(QStringLiteral("songSearch.clear"))->isVisible());
}

TEST_F(SongSearch, FindsByTitleOrArtistAndFollowsTheLibrary)
{
    // "la" is not in the title Zebra, only in the artist The Larks, so finding this song proves
    // that artists are searched.
    auto cover = std::make_shared<Song>(Song{.category = SongCategory::covers, .title = QStringLiteral("Zebra"),
        .artist = QStringLiteral("The Larks")});
    await(scope.setlistController->saveSong(cover));
    song(QStringLiteral("Apple"));
    song(QStringLiteral("lament"));
    SongSearchScreen* search = openSearch();
    // Saved as Zebra, Apple, lament. A plain code-point sort would put Zebra before lament, so
    // this order shows that case is ignored.
    EXPECT_EQ(titles(search), (QStringList{QStringLiteral("Apple"), QStringLiteral("lament"), QStringLiteral("Zebra")}));

    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"LA", {"lament", "Zebra"}},
        {"  la  ", {"lament", "Zebra"}},
        {"   ", {"Apple", "lament", "Zebra"}},
        {"apple", {"Apple"}},
    };
    // Each query replaces the last one. Outer spaces and case do not count, and three blanks list
    // the whole library, yet the clear button stays because the field is not empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        type(QString::fromLatin1(c.query));
        EXPECT_EQ(titles(search), c.expected);
        EXPECT_TRUE(find(QStringLiteral("songSearch.clear"))->isVisible());
    }

    // A song saved while the search is open shows up without retyping.
    type(QStringLiteral("la"));
    song(QStringLiteral("Lanterns"));
    settle();
    EXPECT_EQ(titles(search), (QStringList{QStringLiteral("lament"), QStringLiteral("Lanterns"), QStringLiteral("Zebra")}));
    EXPECT_NE(find(QStringLiteral("songTile.") + search->results().at(1)->id), nullptr);

    find<QAbstractButton>(QStringLiteral("songSearch.clear"))->click();
    settle();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("songSearch.field"))->text(), QString());
    EXPECT_FALSE(find(QStringLiteral("songSearch.clear"))->isVisible());
}

TEST_F(SongSearch, ALargeLibraryMakesRowsAsTheListScrolls)
{
    // Padding to three digits gives Song 000 to Song 299, so text order and number order agree.
    for (int i = 0; i < 300; ++i)
        scope.setlistController->saveSong(std::make_shared<Song>(Song{.title = QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0'))}));
    await(scope.setlistController->settleWrites());
    SongSearchScreen* search = openSearch();
    ASSERT_EQ(search->results().size(), 300);
    const QString lastId = search->results().last()->id;
    EXPECT_EQ(find(QStringLiteral("songTile.") + lastId), nullptr);
    auto* bar = find<QScrollArea>(QStringLiteral("songSearch.list"))->verticalScrollBar();
    // New rows can raise the maximum, so the end is reached in several jumps. The guard ends the
    // loop after 100 rounds if the row never comes.
    for (int guard = 0; guard < 100 && !window.findChild<QWidget*>(QStringLiteral("songTile.") + lastId); ++guard) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("songTile.") + lastId), nullptr);
}

TEST_F(SongSearch, APickedSongOpensOnStageOverTheSearchAndTheStageJumpsHere)
{
    const auto a = song(QStringLiteral("Apple"));
    PerformanceScreen* view = open(a);
    view->scroller().play();
    find<QAbstractButton>(QStringLiteral("stage.search"))->click();
    settle();
    EXPECT_FALSE(view->scroller().isPlaying());
    ASSERT_EQ(navigator->top()->name(), QStringLiteral("songSearch"));
    QTest::mouseClick(find(QStringLiteral("songTile.") + a->id), Qt::LeftButton);
    settle();
    ASSERT_NE(stage(), nullptr);
    EXPECT_NE(stage(), view);
    // First page, stage, search, second stage: four pages, with both stages still holding the
    // navigation button hidden.
    EXPECT_EQ(navigator->depth(), 4);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), 2);
    navigator->popUntilFirst();
    settle();
    expectReleased();
}

} // namespace
