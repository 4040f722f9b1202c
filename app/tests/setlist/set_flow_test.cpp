/*
 * Checks the hints given about the order of songs in a set: slow runs, big key jumps and songs not
 * practised lately. analyzeSetFlow takes the songs in playing order together with the current time
 * and returns at most three finished sentences. fifthsIndex supplies the positions on the circle
 * of fifths that explain the key hints. The helpers build songs that differ in one respect, so
 * that the other rules stay silent.
 */
#include "features/setlist/set_flow.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

// The time is passed in rather than read from the system, so the 14-day limit can be tested to the
// microsecond.
const LocalDateTime kNow = at(2026, 3, 20, 21, 0);

// Songs titled A, B, C, … with the given BPMs (0: none), all opened on stage just now so that
// only the rule under test speaks.
QList<Song> withBpms(std::initializer_list<qint64> bpms)
{
    QList<Song> songs;
    // The title comes from the number of songs built so far, so the first is A and the fifth is E;
    // the expected hints name songs by these letters.
    for (qint64 bpm : bpms)
        songs << Song{.title = QString(QChar(char16_t(u'A' + songs.size()))), .bpm = bpm > 0 ? std::optional(bpm) : std::nullopt,
                      .lastPerformedAt = kNow};
    return songs;
}

// Like withBpms, but a nullptr stands for a song with no key. These songs carry no BPM, which
// keeps slow-run hints out of the key tests.
QList<Song> withKeys(std::initializer_list<const char*> keys)
{
    QList<Song> songs;
    for (const char* key : keys)
        songs << Song{.title = QString(QChar(char16_t(u'A' + songs.size()))),
                      .songKey = key ? std::optional(QString::fromUtf8(key)) : std::nullopt, .lastPerformedAt = kNow};
    return songs;
}

QString slowFrom(const char* title)
{
    return QStringLiteral("Three slow songs in a row from “%1” — consider something up-tempo between them.").arg(QLatin1String(title));
}

// A lone m after the root means minor and takes the place of the relative major, three steps back:
// F#m is 6 - 3 = 3, the same as A. Other endings are ignored, so Em7 sits at 4 like E. Roots must
// be upper case, and spaces around the key do not matter.
TEST(SetFlow, FifthsIndexPlacesKeysOnTheCircle)
{
    const struct {
        std::optional<QString> key;
        std::optional<int> index;
    } cases[] = {
        {QStringLiteral("C"), 0},   {QStringLiteral("G"), 1},  {QStringLiteral("D"), 2},   {QStringLiteral("A"), 3},
        {QStringLiteral("E"), 4},   {QStringLiteral("B"), 5},  {QStringLiteral("F#"), 6},  {QStringLiteral("Gb"), 6},
        {QStringLiteral("Db"), 7},  {QStringLiteral("Ab"), 8}, {QStringLiteral("Eb"), 9},  {QStringLiteral("Bb"), 10},
        {QStringLiteral("F"), 11},  {QStringLiteral("E#"), 11}, {QStringLiteral("Cb"), 5},
        {QStringLiteral("Am"), 0},  {QStringLiteral("F#m"), 3}, {QStringLiteral(" Em "), 1},
        {QStringLiteral("Amaj7"), 3}, {QStringLiteral("Em7"), 4}, {QStringLiteral("A minor"), 3},
        {QStringLiteral("am"), std::nullopt}, {QStringLiteral("H"), std::nullopt}, {QStringLiteral("Fb"), std::nullopt},
        {QStringLiteral("B#"), std::nullopt}, {QStringLiteral("  "), std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fifthsIndex(c.key), c.index) << str(c.key);
}

// Slow means at most 84 BPM, and three such songs in a row make a run. A longer run still gives a
// single hint, named after its first song. In the last case the fourth run, from M, is lost to the
// limit of three hints.
TEST(SetFlow, SlowRunsGiveOneHintEach)
{
    const struct {
        QList<Song> songs;
        QStringList hints;
    } cases[] = {
        {withBpms({60, 70, 84}), {slowFrom("A")}},
        {withBpms({60, 70, 85}), {}},
        {withBpms({60, 70, 84, 50, 40}), {slowFrom("A")}},
        {withBpms({60, 70, 0, 80}), {}},         // a song without BPM ends the run
        {withBpms({90, 60, 70, 84}), {slowFrom("B")}},
        {withBpms({60}), {}},
        {withBpms({}), {}},
        // Four runs: three hints, all about slow runs.
        {withBpms({60, 60, 60, 99, 60, 60, 60, 99, 60, 60, 60, 99, 60, 60, 60}), {slowFrom("A"), slowFrom("E"), slowFrom("I")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyzeSetFlow(c.songs, kNow), c.hints) << c.songs.size() << " songs";
}

// A jump is big from four steps on, counted the shorter way round the circle of twelve: C to E is
// 4 and gets a hint, C to A is 3 and does not. A song whose key is missing or cannot be placed
// breaks the chain, and the songs on either side of it are not compared.
TEST(SetFlow, BigKeyJumpsBetweenNeighbours)
{
    const QString cToFSharp = QStringLiteral("Big key jump: “A” (C) → “B” (F#) — a word to the crowd covers it.");
    const struct {
        QList<Song> songs;
        QStringList hints;
    } cases[] = {
        {withKeys({"C", "F#"}), {cToFSharp}},
        {withKeys({"C", "E"}), {QStringLiteral("Big key jump: “A” (C) → “B” (E) — a word to the crowd covers it.")}},
        {withKeys({"C", "A"}), {}},
        {withKeys({"G", "Bb"}), {}},   // 1 and 10 are 9 apart, which wraps to 3
        {withKeys({"Am", "C"}), {}},
        {withKeys({"Am", "Eb"}), {}},
        {withKeys({"Am", "E"}), {QStringLiteral("Big key jump: “A” (Am) → “B” (E) — a word to the crowd covers it.")}},
        {withKeys({"am", "F#"}), {}},
        {withKeys({"H", "F#"}), {}},
        {withKeys({"C", nullptr, "F#"}), {}},
        {withKeys({" C ", "F#"}), {QStringLiteral("Big key jump: “A” ( C ) → “B” (F#) — a word to the crowd covers it.")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyzeSetFlow(c.songs, kNow), c.hints) << c.songs.size() << " songs";
}

TEST(SetFlow, NotPractisedLately)
{
    // 1209600 seconds are 14 * 86400, so 14 days.
    const LocalDateTime cutoff = kNow.addSeconds(-1209600);
    auto songs = [](std::initializer_list<std::optional<LocalDateTime>> performed) {
        QList<Song> out;
        for (const auto& p : performed)
            out << Song{.title = QString(QChar(char16_t(u'A' + out.size()))), .lastPerformedAt = p};
        return out;
    };
    // A song with no performance time counts as not practised, just like one performed too long
    // ago.
    const auto never = std::optional<LocalDateTime>();
    const struct {
        QList<Song> songs;
        QStringList hints;
    } cases[] = {
        {songs({never, never, never, kNow.addSeconds(-86400)}),
         {QStringLiteral("Not practised lately: “A”, “B” +1 more — open them on stage or rehearse the set.")}},
        {songs({never, kNow}), {QStringLiteral("Not practised lately: “A” — open them on stage or rehearse the set.")}},
        {songs({never, never, kNow}), {QStringLiteral("Not practised lately: “A”, “B” — open them on stage or rehearse the set.")}},
        {songs({never, never}), {}}, // all of them: nothing to single out
        {songs({cutoff, kNow}), {}}, // exactly 14 days ago counts as recent
        {songs({cutoff.addMicroseconds(-1), kNow}),
         {QStringLiteral("Not practised lately: “A” — open them on stage or rehearse the set.")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyzeSetFlow(c.songs, kNow), c.hints);
}

// The set earns four hints: a slow run, two key jumps of six steps each, and the neglected last
// song. Slow runs come first and key jumps next, so the practice hint is the one cut. The blank
// first title shows as Untitled in both hints that name it.
TEST(SetFlow, OrderOfHintsAndTheLimitOfThree)
{
    QList<Song> songs = withBpms({60, 60, 60});
    songs[0].songKey = QStringLiteral("C");
    songs[1].songKey = QStringLiteral("F#");
    songs[2].songKey = QStringLiteral("C");
    songs[2].lastPerformedAt.reset();
    songs[0].title = QStringLiteral("   ");
    EXPECT_EQ(analyzeSetFlow(songs, kNow),
              (QStringList{slowFrom("Untitled"),
                           QStringLiteral("Big key jump: “Untitled” (C) → “B” (F#) — a word to the crowd covers it."),
                           QStringLiteral("Big key jump: “B” (F#) → “C” (C) — a word to the crowd covers it.")}));
}

TEST(SetFlow, NeverFailsOnOddSongs)
{
    // Extreme BPM values, a title of about a million characters and keys that cannot be placed
    // must neither throw nor add a hint. Two songs are too few for a slow run.
    QList<Song> songs;
    songs << Song{.title = QString(1 << 20, u'x'), .bpm = std::numeric_limits<qint64>::min(), .songKey = QStringLiteral("[")}
          << Song{.bpm = std::numeric_limits<qint64>::max(), .songKey = QString()};
    EXPECT_EQ(analyzeSetFlow(songs, kNow), QStringList{}); // both never performed
}

} // namespace
