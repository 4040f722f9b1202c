// appMain headless: the order of its steps, the interface before the loads, the delayed jobs on
// the clock, the continuations at the library-loaded point, a failed load, the lazy objects of
// the scope and whenSetlistsLoaded.
#include "startup_fixture.h"

#include "app/app_scope.h"
#include "app/library_loaded_point.h"
#include "core/app_log.h"
#include "data/lyrics_history.h"
#include "features/lyrics/lyrics_controller.h"
#include "main/startup_context.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// The steps that need no loaded library, in their required order. A test compares the recorded
// steps with this list and then uses its length to cut off what came later.
const QStringList kUntilTimers{
    QStringLiteral("log"), QStringLiteral("crash hooks"), QStringLiteral("preferences"), QStringLiteral("storages"),
    QStringLiteral("lyrics"), QStringLiteral("controllers"), QStringLiteral("loads"), QStringLiteral("note hook"),
    QStringLiteral("auth"), QStringLiteral("makeAuth"), QStringLiteral("theme"), QStringLiteral("scope"),
    QStringLiteral("timers")};

// Counts the log lines that carry the crash tag. The spaces around it keep the word from matching
// inside other text.
int crashLines()
{
    int n = 0;
    for (const QString& line : logLines())
        if (line.contains(QLatin1String(" [crash] ")))
            ++n;
    return n;
}

TEST_F(StartupTest, StepsRunInOrderAndTheContinuationsFollowTheLoads)
{
    // While the notes are held back the library cannot count as loaded, so the recorded steps must
    // end with the timers.
    noteStore->holdLoads();
    start();
    EXPECT_EQ(steps, kUntilTimers) << "the account controller is made before the theme";
    noteStore->releaseLoads();
    settleUntil([&]() { return steps.contains(QStringLiteral("listener")); });
    EXPECT_EQ(steps.mid(kUntilTimers.size()),
        (QStringList{QStringLiteral("seeding"), QStringLiteral("reminders"), QStringLiteral("listener")}));
}

TEST_F(StartupTest, WindowAndDelayedJobsDoNotWaitForTheLoads)
{
    // An entry trashed 31 days before the start, due for the purge.
    ManualClock before(clock.now().addMicroseconds(-31LL * 24 * 3600 * 1000000));
    TrashStore oldTrash(home.dataDir(), before);
    ASSERT_TRUE(await(oldTrash.put(Json::object({{"id", "old"}}), QStringLiteral("old"), QStringLiteral("Old"),
        QStringLiteral("note"))));
    const QString entry = QDir(oldTrash.trashDir()).filePath(QStringLiteral("old.json"));
    ASSERT_TRUE(QFileInfo::exists(entry));

    // All three loads are held, so whatever happens until they are released cannot depend on the
    // library.
    noteStore->holdLoads();
    setlistStore->holdLoads();
    demoStore->holdLoads();
    StartupContext& c = start();
    EXPECT_EQ(rootsShown, 1);
    EXPECT_FALSE(anyLoadedAtShow);

    // The backup is due 8 s after the start: nothing at 7999 ms, one at 8000.
    clock.advance(7999);
    EXPECT_EQ(autoBackups, 0);
    clock.advance(1);
    EXPECT_EQ(autoBackups, 1);
    clock.advance(6999);
    // Gives a purge that began too early the chance to delete the file before the check that it
    // still exists. The purge is due at 8000 + 6999 + 1 = 15000 ms.
    settleTurns();
    EXPECT_TRUE(QFileInfo::exists(entry));
    clock.advance(1);
    settleUntil([&]() { return !QFileInfo::exists(entry); });
    // The loads are still held here, which proves that both jobs ran without them.
    EXPECT_FALSE(c.notes->loaded());
    EXPECT_FALSE(c.setlists->loaded());
    EXPECT_FALSE(c.performances->loaded());
    EXPECT_FALSE(steps.contains(QStringLiteral("seeding")));

    noteStore->releaseLoads();
    setlistStore->releaseLoads();
    demoStore->releaseLoads();
    settleUntil([&]() { return c.libraryLoaded->reached(); });
    clock.advance(60000);
    EXPECT_EQ(autoBackups, 1) << "each job runs once";
}

TEST_F(StartupTest, FirstRunSeedingCountsAsALocalChange)
{
    StartupContext& c = start();
    // Waits for the seeded project and for the change stamp, because either may come before the
    // other.
    settleUntil([&]() {
        return c.performances->heldProjects().size() == 1 && c.preferences->contains(QStringLiteral("cloud.lastLocalChangeAt"));
    });
    EXPECT_EQ(c.notes->heldNotes().size(), 1);
    EXPECT_EQ(c.preferences->getBool(QStringLiteral("seed.done")), true);
    EXPECT_EQ(c.preferences->getString(QStringLiteral("cloud.lastLocalChangeAt")),
        QStringLiteral("2026-03-01T10:00:00.000"));
    // The change made by the seeding must not cause a second full sync of the reminders.
    EXPECT_EQ(fullSyncs, 1);
    EXPECT_EQ(crashLines(), 0);
}

TEST_F(StartupTest, AFailedLoadStartsNoContinuation)
{
    // A record exists, so this is not an empty first run. Seeding here would mix samples into a
    // library that merely could not be read.
    noteStore->setRecords({Note{.title = QStringLiteral("Kept")}});
    noteStore->failNextLoad(std::make_exception_ptr(std::runtime_error("notes.json: bad JSON")));
    StartupContext& c = start();
    // The other two loads still finish; one failure must not hold them up.
    settleUntil([&]() { return c.libraryLoaded->failed() && c.setlists->loaded() && c.performances->loaded(); });
    // Lets a continuation that was started by mistake run before the checks that none did.
    settleTurns();
    EXPECT_FALSE(steps.contains(QStringLiteral("seeding")));
    EXPECT_FALSE(steps.contains(QStringLiteral("reminders")));
    EXPECT_FALSE(steps.contains(QStringLiteral("listener")));
    // No save may follow a failed load, since it could replace the user's notes with an empty
    // list.
    EXPECT_TRUE(noteStore->saves().isEmpty());
    EXPECT_TRUE(c.notes->loadError().contains(QLatin1String("bad JSON")));
    EXPECT_FALSE(c.preferences->contains(QStringLiteral("seed.done")));
    const QStringList lines = logLines();
    // The failure is logged once, however many parts of the start-up depend on the load.
    ASSERT_EQ(crashLines(), 1);
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.endsWith(QLatin1String("[crash] uncaught: notes.json: bad JSON"));
    }));
}

TEST_F(StartupTest, UnreadablePreferencesAreLoggedAndStartUpGoesOn)
{
    const QString config = home.configDir() + QStringLiteral("/melvarra");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The object breaks off after the key, so the file exists but cannot be parsed.
    file.write("{\"theme_mode\": ");
    file.close();

    StartupContext& c = start();
    EXPECT_EQ(rootsShown, 1);
    const QString aside = c.preferences->unreadableAsideName();
    EXPECT_TRUE(aside.startsWith(QLatin1String("preferences.json.unreadable-"))) << aside.toStdString();
    const QStringList lines = logLines().filter(QStringLiteral("[app] preferences unreadable ("));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("; kept aside as ") + aside)) << lines.first().toStdString();
    // The name is known as soon as start() returns, but the file may reach the disk later, so the
    // test waits for it.
    settleUntil([&]() { return QFile::exists(config + QLatin1Char('/') + aside); });
}

TEST_F(StartupTest, LazyObjectsAreMadeOnFirstUseOnce)
{
    StartupContext& c = start();
    AppScope& scope = *c.scope;
    // These accessors only look and never create, so asking them does not spoil what is being
    // tested.
    EXPECT_EQ(scope.lyricsIfMade(), nullptr);
    EXPECT_EQ(scope.lyricsHistoryIfMade(), nullptr);
    EXPECT_EQ(scope.stageSettingsIfMade(), nullptr);
    EXPECT_EQ(scope.practiceStatsIfMade(), nullptr);
    EXPECT_EQ(lyricsStore->loadCount(), 0);

    LyricsController* lyrics = &scope.lyrics();
    // Equal addresses show that the second call returned the first object and did not build
    // another.
    EXPECT_EQ(&scope.lyrics(), lyrics);
    EXPECT_EQ(scope.lyricsIfMade(), lyrics);
    settleTurns();
    EXPECT_EQ(lyricsStore->loadCount(), 1) << "the favourites load is started once, at once";

    LyricsHistory* history = &scope.lyricsHistory();
    EXPECT_EQ(scope.lyricsHistoryIfMade(), history);
    EXPECT_EQ(&scope.lyricsHistory(), history);
    StageSettings* stage = &scope.stageSettings();
    EXPECT_EQ(scope.stageSettingsIfMade(), stage);
    EXPECT_EQ(&scope.stageSettings(), stage);
    PracticeStats* stats = &scope.practiceStats();
    EXPECT_EQ(scope.practiceStatsIfMade(), stats);
    EXPECT_EQ(&scope.practiceStats(), stats);
}

TEST_F(StartupTest, RestoreReloadsTheFavouriteLyricsOnlyOnceMade)
{
    StartupContext& c = start();
    settleUntil([&]() { return c.libraryLoaded->reached(); });
    QStringList names;
    for (const LibraryReloader::Step& s : c.scope->libraryReloader().steps())
        names << s.name;
    EXPECT_TRUE(names.contains(QStringLiteral("favourite lyrics")));
    EXPECT_TRUE(names.contains(QStringLiteral("lyrics history")));
    // Start-up has already loaded the notes, so the reload is measured against this count and not
    // against zero.
    const int notesLoads = noteStore->loadCount();

    await(c.scope->libraryReloader().reload());
    EXPECT_EQ(noteStore->loadCount(), notesLoads + 1);
    EXPECT_EQ(lyricsStore->loadCount(), 0) << "nothing made, nothing read";

    c.scope->lyrics();
    settleTurns();
    await(c.scope->libraryReloader().reload());
    // One load came from the first use and one from the reload. The earlier reload added none
    // because the controller did not exist then.
    EXPECT_EQ(lyricsStore->loadCount(), 2);
}

TEST_F(StartupTest, WhenSetlistsLoadedWaitsForTheHeldLoad)
{
    const Setlist gig{.name = QStringLiteral("Friday")};
    setlistStore->setRecords({gig});
    setlistStore->holdLoads();
    StartupContext& c = start();
    bool found = false;
    bool done = false;
    // The coroutine reaches its captures through this lambda object, so the lambda and the locals
    // it refers to must outlive the wait; a temporary lambda would not do.
    auto route = [&]() -> QCoro::Task<> {
        QCoro::Task<> waiting = c.scope->whenSetlistsLoaded();
        co_await std::move(waiting);
        found = c.setlists->setlistById(gig.id) != nullptr;
        done = true;
    };
    QCoro::Task<> routing = route();
    // Lets the event loop run first, so that a wait which did not really wait would have finished
    // and been noticed.
    settleTurns();
    EXPECT_FALSE(done);
    setlistStore->releaseLoads();
    settleUntil([&]() { return done; });
    EXPECT_TRUE(found);
    // Once loaded it answers at once.
    await(c.scope->whenSetlistsLoaded());
}

TEST_F(StartupTest, WhenSetlistsLoadedFailsWithTheLoad)
{
    setlistStore->holdLoads();
    setlistStore->failNextLoad(std::make_exception_ptr(std::runtime_error("setlists.json: unreadable")));
    StartupContext& c = start();
    // The wait begins while the load is held, so the error has to travel to a caller who is
    // already waiting.
    QCoro::Task<> waiting = c.scope->whenSetlistsLoaded();
    setlistStore->releaseLoads();
    EXPECT_THROW(await(std::move(waiting)), std::runtime_error);
}

TEST_F(StartupTest, RemindersResyncOnce3SecondsAfterABurst)
{
    setlistStore->setRecords({Setlist{.name = QStringLiteral("Gig 0")}});
    StartupContext& c = start();
    // The first full sync must be over before the burst, or it could be confused with the one the
    // renames cause.
    settleUntil([&]() { return c.reminderSync && fullSyncs == 1; });
    std::shared_ptr<Setlist> gig = c.setlists->heldSetlists().first();
    const qint64 startMs = clock.monotonicMicroseconds() / 1000;
    for (int i = 1; i <= 10; ++i) {
        await(c.setlists->renameSetlist(gig, QStringLiteral("Gig %1").arg(i)));
        // No pause follows the tenth rename, so there are nine gaps: 9 * 200 = 1800 ms.
        if (i < 10)
            clock.advance(200);
    }
    const qint64 lastMs = clock.monotonicMicroseconds() / 1000;
    EXPECT_EQ(lastMs - startMs, 1800);
    // The delay starts again at each rename. Counted from the first one it would have ended 1200
    // ms after the last, well inside this wait.
    clock.advance(2999);
    EXPECT_TRUE(gigSyncs.isEmpty());
    clock.advance(1);
    ASSERT_EQ(gigSyncs.size(), 1);
    EXPECT_EQ(gigSyncsAtMs.first(), lastMs + 3000);
    // The sync reads the library when it runs, so it carries the last name and none of the nine
    // before it.
    EXPECT_EQ(gigSyncs.first(), QStringList{QStringLiteral("Gig 10")});
    clock.advance(10000);
    EXPECT_EQ(gigSyncs.size(), 1);
    EXPECT_EQ(fullSyncs, 1);
}

} // namespace
