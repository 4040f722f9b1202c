/*
 * Checks the rules behind the songs screens by calling their functions directly, with no page
 * opened. The first part builds a small library and asks homeView which songs to list, count and
 * continue; the rest covers layout arithmetic, wording, search matches and photo loading. Most
 * tests run a table of cases, many with a trace that names the failing row. The expected lists
 * depend on the order in which the library's rows are added, so a new or moved row changes them.
 */
#include "songs_fixture.h"

#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/search_match.h"
#include "features/notes/screens/songs_texts.h"
#include "support/await.h"

#include <QFile>
#include <QImage>

namespace {

// Twelve songs over three albums and Singles, on a clock that gives each a distinct change time.
class HomeViewTest : public SongsTest
{
protected:
    // Albums come first because the rows refer to their ids. The clock moves on a minute before
    // each song is added, so later rows are newer and the last one, Harbour reprise, heads every
    // list it belongs to.
    HomeViewTest()
    {
        loadAll();
        a = addAlbum(QStringLiteral("Alpha"))->id;
        b = addAlbum(QStringLiteral("Beta"))->id;
        c = addAlbum(QStringLiteral("Gamma"))->id;
        struct Row {
            const char* title;
            std::optional<QString> album;
            bool finished;
            const char* lyrics;
        };
        const Row rows[] = {
            {"Harbour lights", a, false, "by the harbour"},
            {"Night drive", a, true, "neon on the road"},
            {"Paper moon", a, false, ""},
            {"Salt", b, true, "salt in the wound"},
            {"Glass house", b, false, "throw no stones"},
            {"Undertow", b, true, ""},
            {"Lantern", c, false, "a lantern in the harbour"},
            {"Wildfire", c, false, "burn"},
            {"", std::nullopt, false, ""}, // empty: never the song to continue
            {"Loose ends", std::nullopt, true, "tie them"},
            {"Drift", std::nullopt, false, "drifting"},
            {"Harbour reprise", std::nullopt, false, ""},
        };
        for (const Row& r : rows) {
            clock.advance(60'000);
            Note note;
            note.title = QString::fromUtf8(r.title);
            note.folderId = r.album;
            note.finished = r.finished;
            note.lyrics = QString::fromUtf8(r.lyrics);
            ids[note.title] = addSong(note)->id;
        }
    }

    // Keeps the order of the notes, so comparing the result checks the sorting as well as the
    // choice.
    QStringList titles(const RecordList<Note>& notes) const
    {
        QStringList out;
        for (const auto& n : notes)
            out << n->title;
        return out;
    }

    QString a, b, c;
    QHash<QString, QString> ids;
};

} // namespace

TEST_F(HomeViewTest, AlbumFilterAndQueryChooseTheListTheCountsAndTheSongToContinue)
{
    struct Case {
        // No value means the whole library, while kUnfiledId picks the songs that have no album.
        std::optional<QString> album;
        StatusFilter filter;
        QString query;
        // Both counts describe the chosen album and disregard the filter and the query, whereas
        // visible obeys them.
        int scoped;
        int finished;
        QStringList visible; // newest first (sort: last modified)
        QString continueWith; // empty: none
    };
    // In the whole library the finished songs are Night drive, Salt, Undertow and Loose ends,
    // hence 4 of 12. For the query with spaces and capitals, Beta still counts 3 songs with 2
    // finished, while the list holds three songs from elsewhere, Lantern among them because of its
    // lyrics. The finished filter leaves no song to continue, even when a query lists unfinished
    // ones.
    const Case cases[] = {
        {std::nullopt, StatusFilter::all, {}, 12, 4,
            {"Harbour reprise", "Drift", "Loose ends", "", "Wildfire", "Lantern", "Undertow", "Glass house", "Salt",
                "Paper moon", "Night drive", "Harbour lights"},
            "Harbour reprise"},
        {a, StatusFilter::all, {}, 3, 1, {"Paper moon", "Night drive", "Harbour lights"}, "Paper moon"},
        {a, StatusFilter::finished, {}, 3, 1, {"Night drive"}, {}},
        {b, StatusFilter::working, {}, 3, 2, {"Glass house"}, "Glass house"},
        {kUnfiledId, StatusFilter::all, {}, 4, 1, {"Harbour reprise", "Drift", "Loose ends", ""}, "Harbour reprise"},
        {kUnfiledId, StatusFilter::working, {}, 4, 1, {"Harbour reprise", "Drift", ""}, "Harbour reprise"},
        // A query searches every album and status, and still counts the chosen album.
        {b, StatusFilter::working, QStringLiteral("  HARBOUR "), 3, 2, {"Harbour reprise", "Lantern", "Harbour lights"},
            "Harbour reprise"},
        {b, StatusFilter::finished, QStringLiteral("harbour"), 3, 2, {"Harbour reprise", "Lantern", "Harbour lights"}, {}},
        {c, StatusFilter::all, QStringLiteral("xyz"), 2, 0, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.album.value_or("all") + "/" + QString::number(int(k.filter)) + "/" + k.query).toStdString());
        const HomeView view = homeView(scope.notes(), k.album, k.filter, k.query);
        EXPECT_EQ(view.scoped.size(), k.scoped);
        EXPECT_EQ(view.finished, k.finished);
        EXPECT_EQ(titles(view.visible), k.visible);
        // No song to continue is turned into an empty string to match the table.
        EXPECT_EQ(view.continueSong ? view.continueSong->title : QString(), k.continueWith);
    }
}

TEST(SongsLayoutRules, SidePadAndColumnsFollowTheWidth)
{
    struct Case {
        double width, pad;
        int columns;
    };
    // The padding fits half of what is left beside 920, with 20 as the least: (1380 - 920) / 2 is
    // 230 and (2000 - 920) / 2 is 540. At 960 that half is exactly 20, and this is also the width
    // where the second column starts.
    for (const Case c : {Case{500, 20, 1}, Case{959, 20, 1}, Case{960, 20, 2}, Case{1380, 230, 2}, Case{2000, 540, 2}}) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(sidePad(c.width), c.pad);
        EXPECT_EQ(songColumns(c.width), c.columns);
    }
}

TEST(SongsLayoutRules, MasonryCutsCardsIntoRowsOfEqualCells)
{
    // Seven cards in three columns fill two rows and leave one card over. No cards give no rows,
    // not one empty row.
    const QList<QList<int>> rows = masonryRows(7, 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QList<int>{0, 1, 2}));
    EXPECT_EQ(rows[1], (QList<int>{3, 4, 5}));
    EXPECT_EQ(rows[2], (QList<int>{6}));
    EXPECT_TRUE(masonryRows(0, 3).isEmpty());
    EXPECT_EQ(masonryRows(3, 1).size(), 3);
    // The lone card of the last row keeps the column width, not the row's.
    const QRectF lone = masonryCell(920, 3, 0, 0, 10);
    // Two gaps take 20 of the 920, which leaves 300 for each of the three columns. The third cell
    // then ends exactly at 920.
    EXPECT_DOUBLE_EQ(lone.width(), (920 - 20) / 3.0);
    EXPECT_DOUBLE_EQ(masonryCell(920, 3, 2, 0, 10).right(), 920);
}

TEST(SongsTexts, EmptyPanelTakesTheFirstRuleThatApplies)
{
    struct Case {
        StatusFilter filter;
        bool hasSongs, singles;
        std::optional<QString> album;
        // Tells whether the album has no songs at all, as opposed to none that pass the filter.
        bool albumEmpty;
        QString title;
    };
    // The rows follow the order of the rules. The first has a filter, Singles and an empty album
    // set as well, yet the empty library wins. In the fourth the album has songs, so the filter
    // gives the reason. The last is an empty scope with no album to name, which leaves the general
    // text.
    const Case cases[] = {
        {StatusFilter::finished, false, true, std::nullopt, true, "Write your first song"},
        {StatusFilter::all, true, true, std::nullopt, true, "No singles right now"},
        {StatusFilter::all, true, false, QStringLiteral("Demos"), true, "Nothing in “Demos” yet"},
        {StatusFilter::finished, true, false, QStringLiteral("Demos"), false, "No finished songs yet"},
        {StatusFilter::working, true, false, std::nullopt, false, "Nothing in progress here"},
        {StatusFilter::all, true, false, std::nullopt, true, "Nothing here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emptySongsText(c.filter, c.hasSongs, c.singles, c.album, c.albumEmpty).title, c.title);
}

TEST(SongsTexts, StepDotsSnippetsAndMetaReadTheSong)
{
    // There is no fixture here to install a clock, so the shared instance is reset instead of
    // being left as an earlier test had it.
    Clock::setInstance(nullptr);
    Note headers;
    headers.lyrics = QStringLiteral("[Verse 1]\nla la");
    // The two flags decide the last two dots, in that order, and the first three are read from the
    // song. A heading in brackets such as [Verse 1] looks like a chord but must not light the
    // second dot.
    const QList<StepDot> dots = stepDots(headers, true, false);
    ASSERT_EQ(dots.size(), 5);
    EXPECT_EQ(dots[0].label, QStringLiteral("Words"));
    EXPECT_TRUE(dots[0].done);
    EXPECT_FALSE(dots[1].done) << "section headers are no chords";
    EXPECT_FALSE(dots[2].done);
    EXPECT_TRUE(dots[3].done);
    EXPECT_FALSE(dots[4].done);
    Note chords;
    chords.lyrics = QStringLiteral("[Am]Hello [G]world");
    // An attachment with nothing filled in is enough to light the third dot.
    chords.attachments << AudioAttachment{};
    EXPECT_TRUE(stepDots(chords, false, true)[1].done);
    EXPECT_TRUE(stepDots(chords, false, true)[2].done);
    // With no body the snippet falls back to the lyrics, and the chords are taken out of them.
    EXPECT_EQ(noteCardSnippet(chords), QStringLiteral("Hello world"));
    chords.body = QStringLiteral("  a ballad  ");
    EXPECT_EQ(noteCardSnippet(chords), QStringLiteral("a ballad")) << "the album cards prefer the body";
    EXPECT_EQ(continueSnippet(chords), QStringLiteral("Hello world")) << "the continue card prefers the lyrics";

    Note plain;
    plain.key = QStringLiteral("Am");
    // The test pins only the end of the line: the key comes before the album, each after a dot.
    EXPECT_TRUE(songCardMeta(plain, QStringLiteral("Demos")).endsWith(QStringLiteral(" · Key Am · Demos")));
    plain.key = QString();
    // With neither key nor album there must be no separator left over.
    EXPECT_FALSE(songCardMeta(plain, std::nullopt).contains(QStringLiteral("·"))) << "an empty key shows nothing";
    EXPECT_EQ(displayTitle(plain), QStringLiteral("Untitled song"));
    EXPECT_EQ(songCount(1), QStringLiteral("1 song"));
    EXPECT_EQ(songCount(0), QStringLiteral("0 songs"));
    // An album card says Empty where songCount would say 0 songs, so the two wordings are not
    // interchangeable.
    EXPECT_EQ(albumCardCount(0), QStringLiteral("Empty"));
    EXPECT_EQ(albumCardCount(2), QStringLiteral("2 songs"));
}

TEST(SearchMatch, BestMatchNamesTheFirstSourceThatHoldsTheQuery)
{
    struct Case {
        const char* name;
        Note note;
        QString album;
        QString query;
        BestMatch expected;
    };
    // Fills just the fields the search looks at, so a row of the table stays on a line or two.
    auto note = [](QString title, QString body, QString lyrics, QStringList tags = {}) {
        Note n;
        n.title = std::move(title);
        n.body = std::move(body);
        n.lyrics = std::move(lyrics);
        n.tags = std::move(tags);
        return n;
    };
    // The label names the source and the text shows it. A match in the title alone shows the
    // trimmed body, then the lyrics without chords, and the title itself when both are empty.
    // "demo" is in both Demo tape and Demos, and there the title wins. For "ROCKA" the tag rock is
    // passed over, since it holds only part of the query, and Rockabilly is taken.
    const Case cases[] = {
        {"body wins over lyrics", note("Song", "river bend", "down the river"), "Singles", "river",
            {"CONCEPTS", "river bend"}},
        {"title only gives the body", note("River", "  a slow one ", ""), "Singles", "river", {"SONG", "a slow one"}},
        {"title only without body gives the lyrics", note("River", "", "[Am]la [G]la"), "Singles", "river",
            {"SONG", "la la"}},
        {"album and title is no album match", note("Demo tape", "", ""), "Demos", "demo", {"SONG", "Demo tape"}},
        {"album only", note("Song", "", ""), "Demos", "demo", {"ALBUM", "Demos"}},
        {"first matching tag", note("Song", "", "", {"rock", "Rockabilly"}), "Singles", "ROCKA", {"TAG", "Rockabilly"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bestMatch(c.note, c.album, c.query).label, c.expected.label);
        EXPECT_EQ(bestMatch(c.note, c.album, c.query).text, c.expected.text);
    }
}

TEST(SearchMatch, LineWithMatchJoinsTheNextLineOnlyWhenBothFitIn90)
{
    // The line is 46 + 4 = 50 characters long. A next line of 40 makes 90 and is joined, one of 41
    // makes 91 and is dropped. The separator is not counted, as the joined text is 93 long.
    const QString fifty = QStringLiteral("x").repeated(46) + QStringLiteral("find");
    EXPECT_EQ(lineWithMatch(fifty + QStringLiteral("\r\n") + QString(40, QLatin1Char('y')), QStringLiteral("find")),
        fifty + QStringLiteral(" · ") + QString(40, QLatin1Char('y')));
    EXPECT_EQ(lineWithMatch(fifty + QStringLiteral("\n") + QString(41, QLatin1Char('y')), QStringLiteral("find")), fifty);
    // Without a match a line is still returned, with its outer spaces removed.
    EXPECT_EQ(lineWithMatch(QStringLiteral("  no match here \n"), QStringLiteral("zzz")), QStringLiteral("no match here"));
}

TEST(SearchMatch, HighlightMarksEveryMatchAndCutsAWindowAroundTheFirst)
{
    // The last argument turns off the window, so the whole text comes back. The third match is the
    // start of "land", which shows that matches need not be whole words.
    const QList<HighlightPiece> la = highlight(QStringLiteral("La la land"), QStringLiteral("la"), false);
    QStringList marked;
    for (const auto& p : la)
        if (p.match)
            marked << p.text;
    EXPECT_EQ(marked, (QStringList{"La", "la", "la"}));
    QString joined;
    for (const auto& p : la)
        joined += p.text;
    EXPECT_EQ(joined, QStringLiteral("La la land")) << "pieces are contiguous";

    // The text is 10 + 3 + 287 = 300 long with the key near the front. The window therefore begins
    // at the start of the text without an ellipsis, and only its end is cut.
    const QString long300 = QString(10, QLatin1Char('a')) + QStringLiteral("key") + QString(287, QLatin1Char('b'));
    const QList<HighlightPiece> window = highlight(long300, QStringLiteral("key"));
    EXPECT_FALSE(window.first().text.startsWith(QStringLiteral("…")));
    EXPECT_TRUE(window.last().text.endsWith(QStringLiteral("…")));

    // An emoji just before the window's start is kept whole rather than cut in half.
    const QString emoji = QStringLiteral("🎸"); // two UTF-16 units
    // The emoji takes up indexes 5 and 6 and the key starts at 26. A cut at index 6 would split
    // the emoji, so the piece has to begin at 5 and drop just the five letters before it.
    const QString text = QString(5, QLatin1Char('a')) + emoji + QString(19, QLatin1Char('c')) + QStringLiteral("key");
    const QList<HighlightPiece> pieces = highlight(text, QStringLiteral("key"));
    // One unit for the ellipsis and two for the emoji.
    EXPECT_EQ(pieces.first().text.left(1 + 2), QStringLiteral("…") + emoji);
    for (const auto& p : pieces)
        EXPECT_FALSE(!p.text.isEmpty() && p.text.front().isLowSurrogate());

    // A query of blanks counts as no query: the text comes back as one unmarked piece.
    EXPECT_EQ(highlight(QStringLiteral("anything"), QStringLiteral("   ")).size(), 1);
    EXPECT_FALSE(highlight(QStringLiteral("anything"), QStringLiteral("   ")).first().match);
}

TEST_F(SongsTest, PhotosResolveOnlyBareNamesThatDecode)
{
    QImage real(30, 20, QImage::Format_RGB32);
    real.fill(Qt::blue);
    real.save(home.path() + QStringLiteral("/real.png"));
    const QString stored = await(scope.images->importImage(home.path() + QStringLiteral("/real.png")));
    // A real picture is saved outside the images folder, so when it is refused the cause is the
    // path in the name and not the contents.
    QFile outside(dataDir() + QStringLiteral("/x.png"));
    real.save(outside.fileName());
    // The opposite case: a plain name in the right folder whose contents are not an image. The
    // import above comes first, so the folder is there to write into.
    QFile junk(dataDir() + QStringLiteral("/images/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing flushes the bytes, so the loader reads the finished file.
    junk.close();
    struct Case {
        QString name;
        bool shows;
    };
    for (const Case& c : {Case{stored, true}, Case{QStringLiteral("../x.png"), false}, Case{QStringLiteral("missing.png"), false},
             Case{QStringLiteral("junk.png"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        const QPixmap photo = loadPhoto(*scope.images, Appearance{.iconKey = {}, .colorValue = {}, .imageFileName = c.name}, QSize(44, 44));
        EXPECT_EQ(!photo.isNull(), c.shows);
        if (c.shows) {
            // The picture is 30 by 20. Filling the height of 44 takes a factor of 2.2, which makes
            // it 66 wide, and the extra width is cut away.
            EXPECT_EQ(photo.size(), QSize(44, 44)) << "cropped to fill the tile";
        }
    }
}
