/*
 * Checks how a set is walked on stage: to the next unplayed song, to the next song in rehearsal
 * order, back to the previous one, and which way a swipe moves. The walks get the set, the id of
 * the current song and a lookup, and work out the position afresh from the rows. Sets are written
 * as short strings, and results are turned back into text, so that each case reads as one line.
 */
#include "features/setlist/stage/set_navigation.h"

#include <gtest/gtest.h>

namespace {

// A set written as rows: "A" a song row, "A*" played, "~text" a note row, "?" a song gone from the
// library. Songs are looked up by their one-letter id.
struct SetFixture
{
    explicit SetFixture(const QStringList& rows)
    {
        for (const QString& row : rows) {
            SetlistItem item;
            if (row.startsWith(QLatin1Char('~'))) {
                item.note = row.mid(1);
            } else {
                // The id is the first character alone, so "A*" and "A" are the same song and the
                // star sets nothing but the played mark.
                item.songId = row.left(1);
                item.played = row.endsWith(QLatin1Char('*'));
            }
            set.items << item;
        }
    }
    LibrarySongLookup lookup() const
    {
        // Each call makes a new Song, so results have to be compared by id and not by pointer.
        return [](const QString& id) -> std::shared_ptr<Song> {
            if (id == QLatin1String("?"))
                return nullptr;
            return std::make_shared<Song>(Song{.id = id, .title = id});
        };
    }
    Setlist set{.name = QStringLiteral("Friday")};
};

// Gives the song id, then a space and the cues joined by a bar: "B Tune to Drop D|Capo 2". A
// missing step reads "none".
QString describe(const std::optional<SetStep>& step)
{
    if (!step)
        return QStringLiteral("none");
    return step->song->id + (step->cues.isEmpty() ? QString() : QLatin1Char(' ') + step->cues.join(QLatin1Char('|')));
}

// The search starts below the current song and wraps to the top. Cues are the notes directly
// before the song found; passing a played row or a missing song throws away those gathered so far.
// The show skips played rows and, for a current song outside the set, starts at the top. Rehearsal
// ignores the played marks but finds nothing for such a song.
TEST(SetNavigation, NextSongFollowsTheSetAsItStandsNow)
{
    const struct {
        const char* what;
        QStringList rows;
        const char* current;
        bool rehearsal;
        const char* expected;
    } cases[] = {
        {"next row", {"A", "B", "C"}, "A", false, "B"},
        {"played rows passed over", {"A", "B*", "C"}, "A", false, "C"},
        {"wraps to a skipped song", {"A", "B", "C*"}, "C", false, "A"},
        {"all others played", {"A", "B*", "C*"}, "A", false, "none"},
        {"one-song show", {"A"}, "A", false, "none"},
        {"no rows", {}, "A", false, "none"},
        {"notes before the next song become cues", {"A", "~Tune to Drop D", "~Capo 2", "B"}, "A", false,
            "B Tune to Drop D|Capo 2"},
        {"empty notes dropped", {"A", "~  ", "~Capo 2", "B"}, "A", false, "B Capo 2"},
        {"notes before a passed-over played row dropped", {"A", "~Old", "B*", "~New", "C"}, "A", false, "C New"},
        {"notes before a missing song dropped", {"A", "~Old", "?", "C"}, "A", false, "C"},
        {"only missing songs left", {"A", "?", "~x"}, "A", false, "none"},
        {"not in the set: runs from the top", {"A*", "B"}, "Z", false, "B"},
        {"current song in two rows is never next", {"A", "B*", "A"}, "A", false, "none"},
        {"rehearsal ignores played", {"A", "B*", "C"}, "A", true, "B"},
        {"rehearsal wraps to the first song row", {"~Intro", "A*", "B", "C*"}, "C", true, "A Intro"},
        {"rehearsal: current not in the set", {"A", "B"}, "Z", true, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFixture f(c.rows);
        const QString current = QString::fromLatin1(c.current);
        const auto step = c.rehearsal ? nextInSetOrder(f.set, current, f.lookup())
                                      : nextUnplayedInSet(f.set, current, f.lookup());
        EXPECT_EQ(describe(step), QString::fromUtf8(c.expected));
    }
}

// Going back takes the nearest found song above, played or not, and stops at the top. A song in
// several rows counts from its first: in A B C B, going back from B gives A, not C.
TEST(SetNavigation, PreviousSongWalksBackWithoutWrapping)
{
    const struct {
        const char* what;
        QStringList rows;
        const char* current;
        const char* expected;
    } cases[] = {
        {"row before, played or not", {"A*", "B"}, "B", "A"},
        {"notes and missing songs skipped", {"A", "?", "~Break", "B"}, "B", "A"},
        {"first song has none", {"A", "B"}, "A", ""},
        {"not in the set", {"A", "B"}, "Z", ""},
        {"current position is the first row of the song", {"A", "B", "C", "B"}, "B", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFixture f(c.rows);
        const std::shared_ptr<Song> song = previousInSetOrder(f.set, QString::fromLatin1(c.current), f.lookup());
        // A null result becomes a null QString, which equals the empty expected text.
        EXPECT_EQ(song ? song->id : QString(), QString::fromLatin1(c.expected));
    }
}

// At 300 px/s or more, either way, the velocity alone decides, even against the distance: 300 over
// -200 px goes to the previous song. Below that the distance decides from 80 px on. Negative
// values mean next.
TEST(SetNavigation, SwipeSpeedDecidesBeforeDistance)
{
    const struct {
        double velocity, distance;
        SwipeMove expected;
    } cases[] = {
        {-300, 0, SwipeMove::next},
        {-300, 200, SwipeMove::next},
        {300, -200, SwipeMove::previous},
        {299, 80, SwipeMove::previous},
        {-299, -80, SwipeMove::next},
        {0, 79, SwipeMove::none},
        {0, -79, SwipeMove::none},
        {0, 0, SwipeMove::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity << " px/s over " << c.distance << " px");
        EXPECT_EQ(swipeMove(c.velocity, c.distance), c.expected);
    }
}

} // namespace
