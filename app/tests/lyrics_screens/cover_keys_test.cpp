#include "features/lyrics/screens/cover_keys.h"

#include "models/favourite_lyrics.h"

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

TEST(CoversAmong, MarksTheKeysACoverHasAsFavouriteKeyWouldMatchThem)
{
    const RecordList<Song> library{
        song(SongCategory::covers, " the fakes ", "HALLELUJAH ROAD"),
        song(SongCategory::covers, "JOSÉ", "CAFÉ DEL MAR"),
        song(SongCategory::mySongs, "Me", "My Own Song"),
        song(SongCategory::covers, "Ünder", "Sky"),
    };
    struct Case {
        const char* artist;
        const char* title;
        bool covered;
    };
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
    const std::vector<bool> marks = coversAmong(keys, library);
    ASSERT_EQ(marks.size(), std::size(cases));
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], cases[i].covered) << cases[i].artist << " / " << cases[i].title;
}

} // namespace
