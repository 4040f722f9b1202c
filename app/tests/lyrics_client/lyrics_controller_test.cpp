/*
 * Drives a lyrics controller through searches, chord saves and loads, and checks the state it
 * shows after each step. The searches run against a scripted client that parks each query on a
 * pending answer, so a test decides when and in what order the replies arrive. A test starts a
 * search without waiting for it, gives or fails the matching answer by its index, lets the event
 * loop run, then compares loading flag, error, searched flag and titles. Saves go through a JSON
 * repository in a temporary home, and the last test swaps in the real client against a local HTTP
 * server.
 */
#include "core/async.h"
#include "core/clock.h"
#include "data/repositories.h"
#include "features/lyrics/lyrics_controller.h"
#include "support/local_http_server.h"
#include "services/lyrics_api.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One answer the test gives later: hits, a message, or an unreadable body.
class PendingAnswer : public QObject
{
    Q_OBJECT
public:
    // The hits and the done flag are stored before the signal goes out, because a search resumed
    // by the signal reads them at once. The flag also serves a wait that begins after the answer
    // was given.
    void give(QList<LyricsHit> hits)
    {
        m_hits = std::move(hits);
        m_done = true;
        emit settled();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        m_done = true;
        emit settled();
    }
    QCoro::Task<QList<LyricsHit>> wait()
    {
        // A signal sent earlier is not repeated, so waiting for it after the answer has been given
        // would never end. The flag lets such a late wait go straight to the result.
        if (!m_done)
            co_await qCoro(this, &PendingAnswer::settled);
        if (m_error)
            std::rethrow_exception(m_error);
        co_return QList<LyricsHit>(m_hits);
    }

signals:
    void settled();

private:
    bool m_done = false;
    QList<LyricsHit> m_hits;
    std::exception_ptr m_error;
};

// A client whose every search waits for the test to answer it.
class ScriptedLyricsApi final : public LyricsApi
{
public:
    explicit ScriptedLyricsApi(Clock& clock) : LyricsApi(DefaultFirebaseOptions::buildDefaults(), clock) {}
    // The task runs as soon as it is called, up to its first wait, so the query and its pending
    // answer are already recorded when the caller gets control back. The answer is held by a plain
    // pointer because a later search may grow the vector and move its elements, while the object
    // they own stays where it is.
    QCoro::Task<QList<LyricsHit>> search(QString query) override
    {
        queries.append(query);
        pending.push_back(std::make_unique<PendingAnswer>());
        PendingAnswer* answer = pending.back().get();
        co_return co_await answer->wait();
    }
    QStringList queries;
    std::vector<std::unique_ptr<PendingAnswer>> pending;
};

LyricsHit hit(const QString& title)
{
    return LyricsHit{.artistName = QStringLiteral("A"), .trackName = title, .plainLyrics = QStringLiteral("la")};
}

struct Shape {
    bool loading;
    std::optional<QString> error;
    bool hasSearched;
    QStringList titles;
};

class LyricsControllerTest : public TempHomeTest
{
protected:
    // Members are built in the order they are declared, so clock, client and repository exist
    // before the controller that receives them. The uncaught error hook captures this fixture,
    // which is why the destructor puts the previous hook back.
    LyricsControllerTest()
        : clock(*LocalDateTime::parse(QStringLiteral("2026-03-01T10:00:00.000"))),
          api(clock),
          repository(home.dataDir()),
          controller(api, repository, clock)
    {
        QDir().mkpath(home.dataDir());
        QObject::connect(&controller, &LyricsController::changed, [this]() { ++notifications; });
        previousHook = setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(e); });
    }
    ~LyricsControllerTest() override { setUncaughtErrorHook(previousHook); }

    // Runs ten passes rather than one, because work done in one pass may post events that are
    // handled only in a later one.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    Shape shape() const
    {
        Shape s{controller.loading(), controller.error(), controller.hasSearched(), {}};
        for (const LyricsHit& h : controller.results())
            s.titles << h.trackName;
        return s;
    }

    void expectShape(const Shape& want, const char* what) const
    {
        const Shape got = shape();
        EXPECT_EQ(got.loading, want.loading) << what;
        EXPECT_EQ(got.error, want.error) << what;
        EXPECT_EQ(got.hasSearched, want.hasSearched) << what;
        EXPECT_EQ(got.titles, want.titles) << what;
    }

    ManualClock clock;
    ScriptedLyricsApi api;
    JsonLyricsRepository repository;
    LyricsController controller;
    int notifications = 0;
    std::vector<std::exception_ptr> uncaught;
    UncaughtErrorHook previousHook;
};

const QString kFailed = QStringLiteral("Search failed. Please try again.");

} // namespace

TEST_F(LyricsControllerTest, MovesThroughTheSearchShapes)
{
    expectShape({false, std::nullopt, false, {}}, "idle at first");

    fireAndForget(controller.search(QStringLiteral("  one ")));
    // No settling is needed here: the search trims its text and reaches the client before it first
    // waits. The expected "one" shows that the spaces around it are gone.
    EXPECT_EQ(api.queries, QStringList{QStringLiteral("one")});
    expectShape({true, std::nullopt, true, {}}, "searching");
    api.pending[0]->give({hit(QStringLiteral("First")), hit(QStringLiteral("Second"))});
    settle();
    expectShape({false, std::nullopt, true, {QStringLiteral("First"), QStringLiteral("Second")}}, "found");

    fireAndForget(controller.search(QStringLiteral("two")));
    expectShape({true, std::nullopt, true, {QStringLiteral("First"), QStringLiteral("Second")}},
        "searching keeps the previous results");
    api.pending[1]->give({});
    settle();
    expectShape({false, std::nullopt, true, {}}, "no matches");

    fireAndForget(controller.search(QStringLiteral("three")));
    api.pending[2]->fail(std::make_exception_ptr(LyricsException(kFailed)));
    settle();
    expectShape({false, kFailed, true, {}}, "failed");

    // A query of spaces returns to the idle shape, clearing the error of the failed search, and
    // never reaches the client: the count stays at the three queries before it.
    fireAndForget(controller.search(QStringLiteral("   ")));
    expectShape({false, std::nullopt, false, {}}, "spaces only: idle");
    EXPECT_EQ(api.queries.size(), 3);
    EXPECT_TRUE(uncaught.empty());
}

TEST_F(LyricsControllerTest, OnlyTheLatestOfTwoOverlappingSearchesIsShownInEitherOrder)
{
    for (const bool firstAnswersFirst : {true, false}) {
        // Removes the "New" hit left by the first pass, which the second pass would otherwise show
        // while searching. Clearing the pending list makes indices 0 and 1 mean this pass's
        // searches; the answers it destroys were already given, so no search is still waiting on
        // them.
        controller.clearSearch();
        api.pending.clear();
        fireAndForget(controller.search(QStringLiteral("old")));
        fireAndForget(controller.search(QStringLiteral("new")));
        PendingAnswer& older = *api.pending[0];
        PendingAnswer& newer = *api.pending[1];
        if (firstAnswersFirst) {
            older.give({hit(QStringLiteral("Old"))});
            settle();
            expectShape({true, std::nullopt, true, {}}, "the older answer changes nothing");
            newer.give({hit(QStringLiteral("New"))});
        } else {
            newer.give({hit(QStringLiteral("New"))});
            settle();
            // The older search ends last and with an error, yet the shape must still show the
            // newer hit and no message: a search that was overtaken may change neither results nor
            // error.
            older.fail(std::make_exception_ptr(LyricsException(kFailed)));
        }
        settle();
        expectShape({false, std::nullopt, true, {QStringLiteral("New")}}, firstAnswersFirst ? "old first" : "new first");
    }
}

TEST_F(LyricsControllerTest, ClearingOrABlankQueryWhileSearchingIgnoresTheRunningAnswer)
{
    const std::function<void()> stops[] = {
        [this]() { controller.clearSearch(); },
        [this]() { fireAndForget(controller.search(QStringLiteral("  "))); },
    };
    for (const auto& stop : stops) {
        api.pending.clear();
        fireAndForget(controller.search(QStringLiteral("q")));
        // The number is read while the search is running, so the check after the stop counts that
        // stop alone. Both ways of stopping must raise it by exactly one.
        const qint64 generation = controller.generation();
        stop();
        EXPECT_EQ(controller.generation(), generation + 1);
        expectShape({false, std::nullopt, false, {}}, "idle at once");
        const int before = notifications;
        api.pending[0]->give({hit(QStringLiteral("Late"))});
        settle();
        expectShape({false, std::nullopt, false, {}}, "the late answer changes nothing");
        // The late answer must also stay silent: listeners hear nothing when a stopped search
        // completes.
        EXPECT_EQ(notifications, before);
    }
}

TEST_F(LyricsControllerTest, AnUnreadableAnswerReplacesThePreviousHitsWithTheFailureAndReachesTheHook)
{
    fireAndForget(controller.search(QStringLiteral("found")));
    api.pending[0]->give({hit(QStringLiteral("Kept?"))});
    settle();
    const int before = notifications;

    fireAndForget(controller.search(QStringLiteral("portal")));
    // An undecodable body takes two paths: the user sees the general failure message, and the
    // exception leaves the search task and arrives at the hook. A LyricsException, as in the first
    // test, stops at the message.
    api.pending[1]->fail(std::make_exception_ptr(LyricsDecodeError(QStringLiteral("expected an array"))));
    settle();
    expectShape({false, kFailed, true, {}}, "failed, not the previous hits");
    EXPECT_EQ(notifications, before + 2); // searching, then failed
    ASSERT_EQ(uncaught.size(), 1u);
    EXPECT_NE(describeException(uncaught[0]).indexOf(QStringLiteral("expected an array")), -1);
}

TEST_F(LyricsControllerTest, SavingChordsTwiceForOneSongUpdatesOneRecordAndWritesTheFile)
{
    await(controller.load());
    const FavouriteLyrics first =
        await(controller.saveChords(QStringLiteral(" Tester "), QStringLiteral("SONG"), QStringLiteral("la"),
            QStringLiteral("[C]la")));
    EXPECT_EQ(first.savedAt, clock.now());
    // Moving the clock makes the two saves distinguishable, so the equal savedAt below proves that
    // an update keeps the time of the first save.
    clock.advance(60000);
    const FavouriteLyrics second =
        await(controller.saveChords(QStringLiteral("tester"), QStringLiteral("song "), QStringLiteral("other"),
            QStringLiteral("[G]la")));

    // Artist and title match without regard to case or outer spaces, so " Tester " and "tester"
    // name one song. The second save replaces only the chords: the id, the time and the lyrics
    // "la" stay, and "other" is dropped.
    ASSERT_EQ(controller.favourites().size(), 1);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.savedAt, first.savedAt);
    EXPECT_EQ(second.lyrics, QStringLiteral("la"));
    EXPECT_EQ(second.chordPro, std::optional<QString>(QStringLiteral("[G]la")));
    EXPECT_EQ(controller.favouriteFor(QStringLiteral("TESTER"), QStringLiteral(" song"))->id, first.id);

    // A second repository on the same directory has none of the controller's memory, so what it
    // loads must come from the file. The artist is stored as first typed, with its spaces.
    JsonLyricsRepository reread(home.dataDir());
    const RecordList<FavouriteLyrics> stored = await(reread.loadAll());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(*stored[0], second);
    EXPECT_EQ(stored[0]->artist, QStringLiteral(" Tester "));
}

TEST_F(LyricsControllerTest, AFailedLoadKeepsTheFavouritesAndTheSaveRefusalKeepsTheRecordInMemory)
{
    await(controller.load());
    await(controller.saveChords(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("l"), QStringLiteral("c")));
    const RecordList<FavouriteLyrics>* list = &controller.favourites();

    QFile file(repository.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    EXPECT_ANY_THROW(await(controller.load()));
    ASSERT_EQ(controller.favourites().size(), 1);
    // The address is compared as well as the size: a reference taken before the failed load must
    // still lead to the current list.
    EXPECT_EQ(&controller.favourites(), list);

    // With the file unreadable the save throws, but the new record is in the list by then and can
    // be looked up, again in another case.
    EXPECT_ANY_THROW(await(controller.saveChords(QStringLiteral("B"), QStringLiteral("U"), QStringLiteral("l"),
        QStringLiteral("c"))));
    EXPECT_EQ(controller.favourites().size(), 2);
    EXPECT_NE(controller.favouriteFor(QStringLiteral("b"), QStringLiteral("u")), nullptr);
}

TEST_F(LyricsControllerTest, APortalPageAnswering200AfterHitsEndsFailedAgainstTheRealClient)
{
    // Keeps a proxy set in the environment from taking the requests meant for the local server.
    qputenv("no_proxy", "127.0.0.1,localhost");
    LocalHttpServer server;
    DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
    options.lyricsUrl = server.baseUrl() + QStringLiteral("/api");
    LyricsApi realApi(options, clock);
    LyricsController c(realApi, repository, clock);

    server.answer(QStringLiteral("/api/search"), 200, R"([{"artistName":"A","trackName":"Hit","plainLyrics":"la"}])");
    await(c.search(QStringLiteral("first")));
    ASSERT_EQ(c.results().size(), 1);

    server.answer(QStringLiteral("/api/search"), 200, "<html>");
    // The search is awaited here, so the decode error comes back to the caller instead of going to
    // the hook. The controller has still dropped the first hit, stored the message and stopped
    // loading.
    EXPECT_THROW(await(c.search(QStringLiteral("second"))), LyricsDecodeError);
    EXPECT_TRUE(c.results().isEmpty());
    EXPECT_EQ(c.error(), std::optional<QString>(kFailed));
    EXPECT_FALSE(c.loading());

    // The body is a valid empty list, so only the status can cause the failure. This await must
    // return normally, unlike the one before.
    server.answer(QStringLiteral("/api/search"), 503, "[]");
    await(c.search(QStringLiteral("third")));
    EXPECT_EQ(c.error(), std::optional<QString>(kFailed)) << "a status is a message, not an error for the hook";
}

#include "lyrics_controller_test.moc"
