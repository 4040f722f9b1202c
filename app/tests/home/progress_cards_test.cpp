/*
 * Checks the Home cards that nudge the user onwards: which unfinished song gets a sentence, which
 * songs get small cards, which tool is offered for the day and what the week adds up to. Some
 * tests call the picking functions directly with tables of cases; others fill the scope's stores,
 * call load(), then host a widget and read its texts or click it. The tool memo and the last known
 * location outlive a single scope, so tests that touch them reset them.
 */
#include "home_fixture.h"

#include "features/home/keep_going.h"
#include "features/home/todays_tool.h"
#include "features/home/week_strip.h"
#include "kit/furniture/last_location.h"
#include "support/await.h"

// Keep going, Today's tool and the week strip.
namespace {

class ProgressTest : public HomeTest
{
protected:
    // Steps back in whole spans of 86400 seconds from the test clock, so the result has an exact
    // age in days; daysAgo(0) is now.
    LocalDateTime daysAgo(int d) const { return clock.now().addSeconds(-qint64(d) * 86400); }
};

TEST_F(ProgressTest, TheNudgeSentenceFollowsWhatTheSongLacks)
{
    const AudioAttachment take{.fileName = QStringLiteral("t.wav")};
    struct Case {
        const char* name;
        Note song;
        QString expected;
    };
    // Each row lacks something different: chords, words, nothing, a recording, or everything but a
    // body. Chords are found as bracketed names inside the lyrics. The day count opens the
    // sentence at 3 and 10 days but not at 0, 1 or 2, and a title of only spaces reads as
    // "Untitled song".
    const Case cases[] = {
        {"words, no chords, 10 days",
            {.title = QStringLiteral("Rain"), .lyrics = QStringLiteral("falling down"), .updatedAt = daysAgo(10)},
            QStringLiteral("It has been 10 days. \"Rain\" has words — a few chords would bring it to life.")},
        {"a melody without words",
            {.title = QStringLiteral("Hum"), .attachments = {take}, .updatedAt = daysAgo(1)},
            QStringLiteral("\"Hum\" has a melody waiting for words.")},
        {"words, chords and a recording",
            {.title = QStringLiteral("Ready"), .lyrics = QStringLiteral("[G]here we go"), .attachments = {take},
                .updatedAt = daysAgo(3)},
            QStringLiteral("It has been 3 days. \"Ready\" sounds ready — one more listen and mark it finished?")},
        {"words and chords, no recording",
            {.title = QStringLiteral(" "), .lyrics = QStringLiteral("[Am]quiet"), .updatedAt = daysAgo(2)},
            QStringLiteral("\"Untitled song\" reads great — hum a snippet so the tune is not lost.")},
        {"only a body",
            {.title = QStringLiteral("Idea"), .body = QStringLiteral("a thought"), .updatedAt = daysAgo(0)},
            QStringLiteral("\"Idea\" is still waiting for its first line.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = std::make_shared<Note>(c.song);
        // A list of one song leaves no choice to make, so only the wording is under test.
        EXPECT_EQ(pickKeepGoingNudge({song}, clock.now()).sentence, c.expected);
    }
}

TEST_F(ProgressTest, TheNudgeIsAboutTheOldestUnlessEverySongIsFresh)
{
    const auto song = [&](const char* title, int days) {
        return std::make_shared<Note>(Note{.title = QString::fromLatin1(title), .body = QStringLiteral("x"), .updatedAt = daysAgo(days)});
    };
    // Ten days is stale, so the oldest song wins. In the next pair the ages are 0 and 2 days, both
    // fresh, and the newest wins instead.
    EXPECT_EQ(pickKeepGoingNudge({song("New", 1), song("Old", 10)}, clock.now()).song->title, QStringLiteral("Old"));
    EXPECT_EQ(pickKeepGoingNudge({song("New", 0), song("Old", 2)}, clock.now()).song->title, QStringLiteral("New"));
}

TEST_F(ProgressTest, CardsLeaveOutTheLastSongAndShowAtMostEight)
{
    QString last;
    // S0 to S11 are 0 to 11 days old, so the number in a title is also its place from newest to
    // oldest. S0 becomes the last location, which leaves S1 to S8 for the eight cards.
    for (int i = 0; i < 12; ++i) {
        const QString id = addSong({.title = QStringLiteral("S%1").arg(i), .body = QStringLiteral("x"), .updatedAt = daysAgo(i)});
        if (i == 0)
            last = id;
    }
    addSong({.title = QStringLiteral("Finished"), .body = QStringLiteral("x"), .finished = true});
    addSong({}); // blank: not a candidate
    // A recording is enough to make an untitled song a candidate. At 20 days it is too old for the
    // eight cards but the oldest of all, so the sentence is about it.
    addSong({.title = QString(), .attachments = {{.fileName = QStringLiteral("a.wav")}}, .updatedAt = daysAgo(20)});
    load();
    await(LastLocation::save(scope->prefs, last, QStringLiteral("song"), QStringLiteral("S0")));
    // Saving puts the place in the preferences; loading it here makes it known before the section
    // is built.
    LastLocation::load(scope->prefs);

    auto* card = host(new KeepGoingSection(*scope));
    const QStringList titles = textsOf(card, QStringLiteral("keepGoing.songTitle"));
    EXPECT_EQ(titles, (QStringList{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"}));
    EXPECT_EQ(textsOf(card, QStringLiteral("keepGoing.sentence")),
        QStringList{"It has been 20 days. \"Untitled song\" has a melody waiting for words."});
    clickOn(card, QStringLiteral("keepGoing.banner"));
    // The entry ends in a space because the opened song's title is empty.
    EXPECT_EQ(opened, QStringList{"songEditor "});
    clickOn(card, QStringLiteral("keepGoing.allSongs"));
    EXPECT_EQ(scope->shellControl.calls, QStringList{"switchTo 0"});
    // The last known location is shared state, so it is cleared here to keep S0 from reaching
    // later tests.
    LastLocation::lastKnown().set(std::nullopt);
}

TEST_F(ProgressTest, MiniCardIconFollowsTheAppearanceOrTheRecordings)
{
    // An appearance key that names no icon falls back to the icon for a song with a recording,
    // graphic_eq; the song without one shows lyrics.
    addSong({.title = QStringLiteral("A"), .body = QStringLiteral("x"), .attachments = {{.fileName = QStringLiteral("a.wav")}},
        .appearance = Appearance().copyWith(QStringLiteral("not-a-key"))});
    addSong({.title = QStringLiteral("B"), .body = QStringLiteral("x")});
    load();
    auto* card = host(new KeepGoingSection(*scope));
    QStringList glyphs;
    for (int i = 0; i < 2; ++i)
        glyphs << card->findChild<QWidget*>(QStringLiteral("keepGoing.songIcon.%1").arg(i))->property("glyph").toString();
    // Sorted because the order of the two cards is not what is tested.
    glyphs.sort();
    EXPECT_EQ(glyphs, (QStringList{"graphic_eq", "lyrics"}));
}

TEST_F(ProgressTest, TodaysToolSkipsRecentToolsAndKeepsTheDaysChoice)
{
    const ListToolLookup registry(15);
    struct Case {
        const char* name;
        QStringList recent;
        qint64 b;
        QString expected;
    };
    // The pick is the number modulo the size of the pool. With 15 tools, 20 gives t5 and 21 gives
    // t6; with t0 to t6 recent the pool is t7 to t14, and 22 mod 8 = 6 picks t13. A remainder
    // below zero wraps, so -1 picks the last tool.
    const Case cases[] = {
        {"nothing recent", {}, 20, QStringLiteral("t5")},
        {"all recent: all tools", {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t12", "t13", "t14"},
            21, QStringLiteral("t6")},
        {"seven recent: among the other eight", {"t0", "t1", "t2", "t3", "t4", "t5", "t6"}, 22, QStringLiteral("t13")},
        {"negative day", {}, -1, QStringLiteral("t14")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice is remembered between calls, so each case starts with an empty memo.
        todaysToolMemo() = {};
        EXPECT_EQ(todaysTool(registry.tools, c.recent, c.b)->id, c.expected);
    }
    // Opening it makes it recent; the same day keeps it, the next day moves on.
    todaysToolMemo() = {};
    EXPECT_EQ(todaysTool(registry.tools, {}, 30)->id, QStringLiteral("t0"));
    // Only the memo explains t0 here: a fresh pick would leave t0 out, and 30 mod 14 = 2 would
    // give t3.
    EXPECT_EQ(todaysTool(registry.tools, {"t0"}, 30)->id, QStringLiteral("t0"));
    EXPECT_EQ(todaysTool(registry.tools, {"t0"}, 31)->id, QStringLiteral("t4")); // 31 mod 14 among t1 …
    EXPECT_EQ(todaysTool({}, {}, 32), std::nullopt);
}

TEST_F(ProgressTest, TodaysToolCardOpensItsTool)
{
    auto registry = std::make_unique<ListToolLookup>(15);
    // The scope takes ownership on the next line, so this plain pointer is kept to read the log
    // after the click. It stays valid as long as scope->tools is not replaced.
    const ListToolLookup* tools = registry.get();
    scope->tools = std::move(registry);
    todaysToolMemo() = {};
    load();
    // Days count from 0 on 1 January, so 10 March is 31 + 28 + 9 = 68.
    auto* card = host(new TodaysTool(*scope));
    // 10 March 2026 is day 68; 68 mod 15 = 8.
    EXPECT_EQ(textsOf(card, QStringLiteral("todaysTool.title")), QStringList{"Tool 8"});
    clickOn(card, QStringLiteral("todaysTool.card"));
    EXPECT_EQ(tools->openedTools, QStringList{"t8"});
}

TEST_F(ProgressTest, WeekStripSumsTheLastSevenDays)
{
    // Six days ago is still inside the week and seven is outside it, so one song counts and the
    // caption is singular.
    addSong({.title = QStringLiteral("Touched"), .body = QStringLiteral("x"), .updatedAt = daysAgo(6)});
    addSong({.title = QStringLiteral("Old"), .body = QStringLiteral("x"), .updatedAt = daysAgo(7)});
    load();
    auto* strip = host(new WeekStrip(*scope));
    ASSERT_FALSE(strip->isEmpty());
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.practice.value")), QStringList{"0 min"});
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.songs.value")), QStringList{"1"});
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.songs.caption")), QStringList{"song touched"});
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.streak.value")), QStringList{"—"});

    // Practice is added in seconds, 1500 here, and shown in minutes. The strip already on screen
    // has to pick up the change, which also turns the streak from a dash into one day.
    await(scope->stats.add(QStringLiteral("p"), 25 * 60, QStringLiteral("Demo")));
    settle();
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.practice.value")), QStringList{"25 min"});
    EXPECT_EQ(textsOf(strip, QStringLiteral("week.streak.value")), QStringList{"1 day"});
    clickOn(strip, QStringLiteral("week.streak"));
    EXPECT_EQ(scope->shellControl.calls, QStringList{"switchTo 1"});
}

// With no practice and the only song last touched 8 days ago, the strip has no figure to show and
// reports itself empty.
TEST_F(ProgressTest, AQuietWeekShowsNoStrip)
{
    addSong({.title = QStringLiteral("Old"), .body = QStringLiteral("x"), .updatedAt = daysAgo(8)});
    load();
    EXPECT_TRUE(WeekStrip(*scope).isEmpty());
}

} // namespace
