/*
 * Checks which artist-and-title keys the cover index marks as covers in the library. Songs are
 * saved through the setlist controller, keys are built with favouriteKey, and coversAmong must
 * give one mark per key in the same order. The library then changes and the same index is asked
 * again, so an answer kept from the first call would fail.
 */
#include "features/lyrics/screens/cover_keys.h"

#include "models/favourite_lyrics.h"
#include "support/await.h"
#include "ui_fixture.h"
#include "lyrics_test_scope.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<Song> song(SongCategory category, const char* artist, const char* title)
{
    auto s = std::make_shared<Song>();
    s->category = category;
    s->artist = QString::fromUtf8(artist);
    s->title = QString::fromUtf8(title);
    return s;
}

class CoverIndexTest : public UiTest
{
protected:
    CoverIndexTest() : scope(dir.path(), QStringLiteral("http://127.0.0.1:9"), clock) {}
    // Waits for pending writes while the scope and its folder still exist; the members go after
    // this body, scope first and dir last.
    ~CoverIndexTest() override { await(scope.setlistController.settleWrites()); }

    void save(const std::shared_ptr<Song>& s) { await(scope.setlistController.saveSong(s)); }

    QTemporaryDir dir;
    LyricsTestScope scope;
};

TEST_F(CoverIndexTest, MarksTheKeysACoverHasAsFavouriteKeyWouldMatchThemAndFollowsTheLibrary)
{
    const auto road = song(SongCategory::covers, " the fakes ", "HALLELUJAH ROAD");
    for (const auto& s : {road, song(SongCategory::covers, "JOSÉ", "CAFÉ DEL MAR"),
                          song(SongCategory::mySongs, "Me", "My Own Song"), song(SongCategory::covers, "Ünder", "Sky")})
        save(s);
    struct Case {
        const char* artist;
        const char* title;
        bool covered;
    };
    // Case and outer spaces do not count, accents do: " the fakes " covers "The Fakes", but
    // "Ünder" does not cover "Under". My Own Song is in the library, though not as a cover.
    const Case cases[] = {
        {"The Fakes", "Hallelujah Road", true},
        {"José", "Café del Mar", true},
        {"Me", "My Own Song", false},
        {"Under", "Sky", false},
        {"The Fakes", "Hallelujah Road (live)", false},
    };
    QStringList keys;
    for (const Case& c : cases)
        keys << favouriteKey(QString::fromUtf8(c.artist), QString::fromUtf8(c.title));
    CoverIndex& index = CoverIndex::of(scope.setlistController);
    EXPECT_EQ(&CoverIndex::of(scope.setlistController), &index);
    const std::vector<bool> marks = index.coversAmong(keys);
    ASSERT_EQ(marks.size(), std::size(cases));
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], cases[i].covered) << cases[i].artist << " / " << cases[i].title;

    // Asked again after the library changed, it answers for the library as it is now.
    await(scope.setlistController.deleteSong(road));
    save(song(SongCategory::covers, "Me", "My Own Song"));
    // keys[0] lost its cover with the deletion; keys[2] now has one beside the song of the same
    // name in mySongs.
    EXPECT_EQ(index.coversAmong({keys[0], keys[2]}), (std::vector<bool>{false, true}));
}

} // namespace
