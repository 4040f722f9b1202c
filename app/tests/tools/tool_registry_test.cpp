/*
 * Checks the tool registry against a real preferences file: recent, used and pinned lists, status
 * lines, families, and opening a tool through the lookup. ToolRegistryTest builds a store on a
 * file in the temporary home, and storedList parses that file anew, so the list tests see what was
 * written rather than cached state. Writers are awaited before the file is read. The last test
 * runs the whole path, from openTool through a Navigator push to the pop that completes the task,
 * and polls for the write nobody awaits.
 */
#include "core/preferences.h"
#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tool_registry_lookup.h"
#include "features/voice/my_range.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the order of the input, so a comparison with a literal list checks order as well as
// membership.
QStringList idsOf(const QList<const ToolDef*>& tools)
{
    QStringList ids;
    for (const ToolDef* t : tools)
        ids << t->id;
    return ids;
}

class ToolRegistryTest : public TempHomeTest
{
protected:
    // Declared before prefs because members are initialised in declaration order and prefs is
    // built from this path; home comes from the base class and is ready by then.
    QString path = home.path() + QStringLiteral("/preferences.json");
    Preferences prefs{path};

    // What reached the file, not what the store holds in memory.
    QStringList storedList(const QString& key) const
    {
        // Opened on each call, so a later write is seen. A file that can't be opened reads as an
        // empty list, the same as a key that is absent.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Nothing here fails loudly: malformed JSON, a missing key or a value that is not a list
        // ends as an empty list.
        return QJsonDocument::fromJson(file.readAll()).object().value(key).toVariant().toStringList();
    }
    std::optional<QString> status(const char* id) const { return toolById(QString::fromLatin1(id))->status(prefs); }
};

TEST_F(ToolRegistryTest, RecentListKeepsEightMostRecentFirstAndUsedOnlyGrows)
{
    // Nine distinct tools, one more than the recent list holds: lyrics, opened first, is the one
    // that drops out, while the used list keeps all nine in opening order.
    const QStringList opened{QStringLiteral("lyrics"), QStringLiteral("chords"), QStringLiteral("tuner"),
        QStringLiteral("metronome"), QStringLiteral("warmup"), QStringLiteral("rhymes"), QStringLiteral("vocalRange"),
        QStringLiteral("circleOfFifths"), QStringLiteral("jamPad")};
    for (const QString& id : opened)
        await(recordToolUse(prefs, id));
    EXPECT_EQ(storedList(kToolsRecentKey),
        (QStringList{QStringLiteral("jamPad"), QStringLiteral("circleOfFifths"), QStringLiteral("vocalRange"),
            QStringLiteral("rhymes"), QStringLiteral("warmup"), QStringLiteral("metronome"), QStringLiteral("tuner"),
            QStringLiteral("chords")}));
    EXPECT_EQ(storedList(kToolsUsedKey), opened);
    EXPECT_EQ(toolsTriedCount(prefs), 9);

    // Opening one already in the list moves it to the front; the used list stays as it was.
    await(recordToolUse(prefs, QStringLiteral("rhymes")));
    // rhymes stood at index 3 and moves to the front, pushing jamPad to second. No new id came in,
    // so nothing is dropped and the size stays 8.
    EXPECT_EQ(storedList(kToolsRecentKey).mid(0, 2), (QStringList{QStringLiteral("rhymes"), QStringLiteral("jamPad")}));
    EXPECT_EQ(storedList(kToolsRecentKey).size(), 8);
    EXPECT_EQ(storedList(kToolsUsedKey), opened);
    // Repeating the tool that is already first must not add a second entry.
    await(recordToolUse(prefs, QStringLiteral("rhymes")));
    EXPECT_EQ(storedList(kToolsRecentKey).count(QStringLiteral("rhymes")), 1);
}

TEST_F(ToolRegistryTest, UnknownIdsAreSkippedByReadersButKeptInStore)
{
    // Ids match by exact case: of these three, "tuner" counts as tried, while "gone" and "Tuner"
    // do not, hence the count of 1 below.
    await(prefs.setStringList(kToolsUsedKey, {QStringLiteral("tuner"), QStringLiteral("gone"), QStringLiteral("Tuner")}));
    await(prefs.setStringList(kToolsPinnedKey, {QStringLiteral("gone"), QStringLiteral("capo")}));
    await(prefs.setStringList(kToolsRecentKey,
        {QStringLiteral("tuner"), QStringLiteral("gone"), QStringLiteral("capo"), QStringLiteral("rhymes"),
            QStringLiteral("chords"), QStringLiteral("lyrics"), QStringLiteral("prompts")}));
    EXPECT_EQ(toolsTriedCount(prefs), 1);
    EXPECT_EQ(idsOf(pinnedToolsFrom(prefs)), QStringList{QStringLiteral("capo")});
    // The second argument names ids to leave out. Skipping comes before the limit of four: gone
    // and capo use up no place, so lyrics still gets in as the fourth and prompts is cut.
    EXPECT_EQ(idsOf(recentToolsFrom(prefs, {QStringLiteral("capo")})),
        (QStringList{QStringLiteral("tuner"), QStringLiteral("rhymes"), QStringLiteral("chords"),
            QStringLiteral("lyrics")}));
    // The toggle edits the stored ids rather than the filtered tools; otherwise the unknown "gone"
    // would vanish from the file on the first pin.
    await(toggleToolPinned(prefs, QStringLiteral("tuner")));
    EXPECT_EQ(storedList(kToolsPinnedKey),
        (QStringList{QStringLiteral("gone"), QStringLiteral("capo"), QStringLiteral("tuner")}));
    EXPECT_EQ(toolById(QStringLiteral("Tuner")), nullptr);
}

TEST_F(ToolRegistryTest, PinningAppendsAndUnpinningRemoves)
{
    // The awaited result is the new state: true when the call pinned the tool, false when it
    // unpinned it.
    EXPECT_TRUE(await(toggleToolPinned(prefs, QStringLiteral("capo"))));
    EXPECT_TRUE(await(toggleToolPinned(prefs, QStringLiteral("tuner"))));
    EXPECT_EQ(storedList(kToolsPinnedKey), (QStringList{QStringLiteral("capo"), QStringLiteral("tuner")}));
    EXPECT_FALSE(await(toggleToolPinned(prefs, QStringLiteral("capo"))));
    EXPECT_FALSE(isToolPinned(prefs, QStringLiteral("capo")));
    // A tool pinned again goes to the end and does not regain its old place, so capo now follows
    // tuner.
    EXPECT_TRUE(await(toggleToolPinned(prefs, QStringLiteral("capo"))));
    EXPECT_EQ(storedList(kToolsPinnedKey), (QStringList{QStringLiteral("tuner"), QStringLiteral("capo")}));
    EXPECT_EQ(idsOf(pinnedToolsFrom(prefs)), (QStringList{QStringLiteral("tuner"), QStringLiteral("capo")}));
}

TEST_F(ToolRegistryTest, StatusLines)
{
    // One row: the preferences a tool finds and the line its status gives. nullopt means that the
    // tool shows no line, which differs from an empty text.
    struct Case {
        const char* tool;
        QVariantMap values; // a double, an int or a text per key
        std::optional<QString> expected;
    };
    // An A4 of 440.5 rounds to 441, a missing one reads as 440, and a tuning named like its
    // instrument is not repeated. An empty instrument suppresses the tuner's line. A range needs
    // both ends, and they must differ. Loop Lab shows no key without a tempo, and its key wraps by
    // twelve: 13 gives 1, C#, and -1 gives 11, B. Ear training takes the highest streak, 9 out of
    // 4 and 9, and shows nothing for 0.
    const QList<Case> cases{
        {"tuner", {}, std::nullopt},
        {"tuner", {{"tuner.instrument", "Guitar"}, {"tuner.tuning", "Guitar"}, {"tuner.a4", 440.5}},
            QStringLiteral("Guitar · A=441")},
        {"tuner", {{"tuner.instrument", "Guitar"}, {"tuner.tuning", "Drop D"}}, QStringLiteral("Guitar · Drop D · A=440")},
        {"tuner", {{"tuner.instrument", ""}, {"tuner.tuning", "Drop D"}, {"tuner.a4", 432.0}}, std::nullopt},
        {"metronome", {}, std::nullopt},
        {"metronome", {{"metronome.bpm", 96}}, QStringLiteral("96 BPM")},
        {"vocalRange", {{"voice.myRange.low", 48}, {"voice.myRange.high", 67}}, QStringLiteral("C3–G4 · baritone")},
        {"vocalRange", {{"voice.myRange.low", 60}, {"voice.myRange.high", 60}}, std::nullopt},
        {"vocalRange", {{"voice.myRange.low", 60}}, std::nullopt},
        {"loopLab", {{"looplab.key", 3}}, std::nullopt},
        {"loopLab", {{"looplab.bpm", 120}}, QStringLiteral("120 BPM")},
        {"loopLab", {{"looplab.bpm", 120}, {"looplab.key", 13}}, QStringLiteral("120 BPM · key of C#")},
        {"loopLab", {{"looplab.bpm", 96}, {"looplab.key", -1}}, QStringLiteral("96 BPM · key of B")},
        {"earTraining", {{"ear.best.intervals", 0}}, std::nullopt},
        {"earTraining", {{"ear.best.intervals", 4}, {"ear.best.chords", 9}}, QStringLiteral("Best streak 9")},
        {"earTraining", {{"ear.best.chords", 2}}, QStringLiteral("Best streak 2")},
    };
    for (const Case& c : cases) {
        // A new store for each row, so no key set by one case reaches the next.
        InMemoryPreferences mem;
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // The variant's type picks the setter, so 432.0 must be written as a double and 96 as
            // an int in the table; whatever is neither goes in as text.
            if (it.value().typeId() == QMetaType::Double)
                await(mem.setDouble(it.key(), it.value().toDouble()));
            else if (it.value().typeId() == QMetaType::Int)
                await(mem.setInt(it.key(), it.value().toInt()));
            else
                await(mem.setString(it.key(), it.value().toString()));
        }
        EXPECT_EQ(toolById(QString::fromLatin1(c.tool))->status(mem), c.expected) << c.tool;
    }
    // These tools have no status function at all, so callers must test for it before calling,
    // unlike tools whose function returns nullopt.
    for (const char* id : {"lyrics", "chords", "capo", "rhymes", "prompts", "strumming"})
        EXPECT_EQ(toolById(QString::fromLatin1(id))->status, nullptr) << id;
}

TEST(VoiceTypeTest, BoundsOfTheMean)
{
    // Pairs sit on both sides of the limits, and half steps count: 55 and 69 average 62, tenor,
    // while 55 and 70 average 62.5, alto. A mean cut to a whole number would give 62 for both and
    // lose the difference.
    const QList<std::tuple<int, int, QString>> cases{{41, 64, "bass"}, {45, 64, "baritone"}, {48, 67, "baritone"},
        {50, 67, "tenor"}, {55, 69, "tenor"}, {55, 70, "alto"}, {60, 73, "alto"}, {60, 74, "mezzo-soprano"},
        {60, 80, "mezzo-soprano"},
        {60, 81, "soprano"}};
    for (const auto& [low, high, type] : cases)
        EXPECT_EQ(voiceType(low, high), type) << low << " " << high;
}

TEST(ToolCatalogueTest, FamiliesHoldTheirToolsInRegistryOrder)
{
    EXPECT_EQ(idsOf(toolsInCategory(ToolCategory::tuneTime)),
        (QStringList{QStringLiteral("tuner"), QStringLiteral("metronome")}));
    EXPECT_EQ(idsOf(toolsInCategory(ToolCategory::chordsKeys)),
        (QStringList{QStringLiteral("chords"), QStringLiteral("circleOfFifths"), QStringLiteral("capo")}));
    EXPECT_EQ(idsOf(toolsInCategory(ToolCategory::voice)),
        (QStringList{QStringLiteral("warmup"), QStringLiteral("vocalRange"), QStringLiteral("humCapture"),
            QStringLiteral("earTraining")}));
    EXPECT_EQ(idsOf(toolsInCategory(ToolCategory::groove)),
        (QStringList{QStringLiteral("jamPad"), QStringLiteral("loopLab"), QStringLiteral("strumming")}));
    EXPECT_EQ(toolById(QStringLiteral("capo"))->color(), QColor::fromRgba(0xFF43388A));
}

// Sets closed after openTool completes, which lets the test see whether the task is still waiting.
// lookup and closed are held by reference across the suspension, so both must outlive the task.
QCoro::Task<> openAndNote(const ToolLookup& lookup, QWidget* context, bool& closed)
{
    co_await lookup.openTool(context, QStringLiteral("capo"));
    closed = true;
}

// Opening through the lookup records the use and completes only when the page leaves; the page
// is made in the frame it shows in, never moved there.
TEST_F(ToolRegistryTest, LookupOpensTheRegisteredPageAndCompletesWhenItIsPopped)
{
    AppRoutes routes;
    // QPointer starts null and returns to null when its widget is deleted: made doubles as the
    // sign that the factory has run, and neither can dangle after the pop.
    QPointer<QWidget> made;
    QPointer<QWidget> madeUnder;
    routes.toolScreens.insert(QStringLiteral("capo"), [&](QWidget* parent) {
        made = new QLabel(QStringLiteral("capo page"), parent);
        madeUnder = parent;
        return made.data();
    });
    ToolRegistryLookup lookup(prefs, routes);
    EXPECT_EQ(lookup.allTools().size(), 15);
    EXPECT_EQ(lookup.allTools().at(2).categoryLabel, QStringLiteral("Tune & time"));
    EXPECT_EQ(lookup.toolById(QStringLiteral("capo"))->title, QStringLiteral("Capo Calculator"));

    QWidget window;
    window.resize(800, 600);
    auto* navigator = new Navigator(&window);
    navigator->resize(800, 600);
    // A page below the tool makes the depths readable: 2 while the tool is open, 1 once it has
    // been popped.
    navigator->pushPage(new QWidget, QStringLiteral("first"));
    window.show();

    bool closed = false;
    // The task is kept, not awaited here: it can't finish before the pop below, so awaiting it now
    // would block the test.
    QCoro::Task<> opening = openAndNote(lookup, navigator, closed);
    // A page that fades in is made in a turn after the click's.
    ASSERT_TRUE(QTest::qWaitFor([&made] { return !made.isNull(); }, 5000));
    EXPECT_EQ(navigator->depth(), 2);
    ASSERT_TRUE(madeUnder);
    EXPECT_EQ(made->parentWidget(), madeUnder.data());
    // The frame handed to the factory is itself a direct child of the navigator.
    EXPECT_EQ(madeUnder->parentWidget(), navigator);
    EXPECT_FALSE(closed);
    // The use is recorded beside the opening (nobody awaits it): wait until the file holds it.
    auto stored = [&](const QString& key) {
        // Runs the event loop so the pending write can progress, for at most ten seconds. After a
        // timeout it returns what the file does hold, so the failed comparison shows the actual
        // list.
        QElapsedTimer t;
        t.start();
        while (storedList(key) != QStringList{QStringLiteral("capo")} && t.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return storedList(key);
    };
    EXPECT_EQ(stored(kToolsRecentKey), QStringList{QStringLiteral("capo")});
    navigator->pop();
    // The pop has to come first, since it is what lets openTool complete. The task is moved
    // because it can't be copied.
    await(std::move(opening));
    EXPECT_TRUE(closed);

    // A tool whose page is not built opens nothing and records nothing.
    await(lookup.openTool(navigator, QStringLiteral("tuner")));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(stored(kToolsUsedKey), QStringList{QStringLiteral("capo")});
    EXPECT_EQ(lookup.toolsTriedCount(prefs), 1);
}

} // namespace
