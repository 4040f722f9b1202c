/*
 * Checks what the controller answers without changing anything: sorted lists, lookups by id, song
 * search and known venues. Each test loads records in a deliberately mixed order and compares ids
 * or values with the expected sequence. The stored order matters throughout, because it breaks
 * ties and decides between records with the same id.
 */
#include "setlist_controller_fixture.h"

using namespace setlisttest;

namespace {

class SetlistReads : public SetlistTest
{
};

TEST_F(SetlistReads, SongsSortByLowerCasedTitleInCodeUnitsAndTiesKeepStoredOrder)
{
    // Three titles are equal once lower-cased, and their stored order b1, b2, b3 must survive the
    // sort. The empty title comes first.
    SetlistController& c = loaded({
        song("b1", "blue"),
        cover("z", "Zeta"),
        song("e", ""),
        cover("b2", "Blue"),
        song("u", QStringLiteral("Ärger")), // ä (U+00E4) sorts after every ASCII letter
        cover("a", "apple"),
        song("b3", "BLUE"),
    });
    EXPECT_EQ(idsOf(c.songs()), QStringList({"e", "a", "b1", "b2", "b3", "z", "u"}));
    // Covers and own songs split the same sorted list between them, each keeping its order.
    EXPECT_EQ(idsOf(c.covers()), QStringList({"a", "b2", "z"}));
    EXPECT_EQ(idsOf(c.mySongs()), QStringList({"e", "b1", "b3", "u"}));
    // The held list keeps the file's order.
    EXPECT_EQ(idsOf(c.heldSongs()), QStringList({"b1", "z", "e", "b2", "u", "a", "b3"}));
}

TEST_F(SetlistReads, SetlistsAreNewestFirstWithTiesInStoredOrderAndTheKindsKeepStoredOrder)
{
    // The last argument is the day of creation. t1 and g3 share day 5, so t1, stored first, stays
    // in front.
    SetlistController& c = loaded({}, {
                                          gig("g1", "old", {}, 1),
                                          reusable("t1", "same day A", {}, 5),
                                          gig("g2", "newest", {}, 9),
                                          gig("g3", "same day B", {}, 5),
                                          reusable("t2", "older", {}, 2),
                                      });
    EXPECT_EQ(idsOf(c.setlists()), QStringList({"g2", "t1", "g3", "t2", "g1"}));
    EXPECT_EQ(idsOf(c.gigs()), QStringList({"g1", "g2", "g3"}));
    EXPECT_EQ(idsOf(c.templates()), QStringList({"t1", "t2"}));
}

TEST_F(SetlistReads, LookupsAnswerTheFirstHeldRecordOrNone)
{
    SetlistController& c = loaded({song("s", "first"), song("s", "second")}, {gig("g", "first"), gig("g", "second")});
    ASSERT_TRUE(c.songById("s"));
    EXPECT_EQ(c.songById("s")->title, "first");
    // Screens edit the record they looked up, so it has to be the same object as the one in the
    // list.
    EXPECT_EQ(c.songById("s"), c.heldSongs().first()); // the held record, not a copy
    EXPECT_EQ(c.setlistById("g")->name, "first");
    EXPECT_FALSE(c.songById("nope"));
    EXPECT_FALSE(c.setlistById(""));
}

TEST_F(SetlistReads, SearchMatchesTitleOrArtistIgnoringCaseInTitleOrder)
{
    SetlistController& c = loaded({
        cover("c1", "Wonderwall", "oasis"),
        song("m1", "night drive"),
        cover("c2", "Champagne Supernova", "Oasis"),
        song("m2", "Sunny"),
    });
    struct Case {
        const char* query;
        QStringList ids;
    };
    // A blank query finds nothing instead of everything. Title and artist are searched separately:
    // "nova oasis" would match only if the two were joined.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"OASIS", {"c2", "c1"}},
        {"  night ", {"m1"}},
        {"n", {"c2", "m1", "m2", "c1"}},
        {"nova oasis", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(idsOf(c.searchSongs(QString::fromUtf8(k.query))), k.ids) << k.query;
}

TEST_F(SetlistReads, KnownVenuesTakeTheNewestSetlistPerVenueIgnoringCaseAndBlanks)
{
    // Without a date the setlist stays undated, and its day of creation counts instead.
    auto at = [](Setlist s, const QString& venue, const QString& address, std::optional<int> date) {
        s.venue = venue;
        s.address = address;
        if (date)
            s.date = day(*date);
        return s;
    };
    // "The Bar" on day 3 and "the bar " on day 6 are one venue; the later one supplies both
    // spelling and address. The blank venue is left out although its date, day 20, is the newest.
    SetlistController& c = loaded(
        {}, {
                at(gig("old", "", {}, 1), "The Bar", "Old Street 1", 3),
                at(gig("undated", "", {}, 8), " Club 9 ", " Main Road ", std::nullopt), // created on the 8th
                at(gig("blank", "", {}, 1), "   ", "nowhere", 20),
                at(gig("new", "", {}, 1), "the bar ", " New Street 2 ", 6),
                at(reusable("t", "", {}, 1), "Hall", "", 7),
            });
    EXPECT_EQ(c.knownVenues(), QList<KnownVenue>({
                                   {.venue = "Club 9", .address = "Main Road"},
                                   {.venue = "Hall", .address = ""},
                                   {.venue = "the bar", .address = "New Street 2"},
                               }));
}

} // namespace
