/*
 * Lets the startup tests wait for asynchronous work, read the log, and run either single
 * controllers or the whole of appMain() on fakes. StartupTest creates scripted stores and keeps
 * plain pointers to them, so a test can prepare their records before start() hands them over
 * through a StartupHost. The host's callbacks write what startup does into the fixture's fields,
 * which the tests then read. Time comes from a manual clock, while the waiting helpers run the
 * real event loop. The stores are handed over once, so start() is meant for one call per fixture.
 */
#include "startup_fixture.h"

#include "app/app_scope.h"
#include "core/app_log.h"
#include "main/startup_context.h"
#include "platform/account/fake_account_service.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QThreadPool>

#include <stdexcept>

void settleUntil(const std::function<bool()>& done)
{
    // A state already reached returns at once, without running the event loop.
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    poll.start(1);
    bool gaveUp = false;
    // The 20 s limit is real time, not the manual clock's. The loop is the timer's context object,
    // so a pending shot is dropped when this function returns and can't touch the captured locals.
    QTimer::singleShot(20000, &loop, [&]() {
        gaveUp = true;
        loop.quit();
    });
    loop.exec();
    // ASSERT leaves only this function, so after a timeout the calling test goes on and its later
    // checks run too.
    ASSERT_FALSE(gaveUp) << "the awaited state never came";
}

void settleTurns(int turns)
{
    for (int i = 0; i < turns; ++i) {
        // Pool jobs are finished first, since their results often arrive as events; handling those
        // events may start new jobs, hence several turns.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QStringList logLines()
{
    const std::optional<QString> path = AppLog::logPath();
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A file ending in a line feed splits into one empty part too many. Without it, last() is the
    // last real line and size() the number of lines. A missing or unreadable log gives an empty
    // list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestAuth::signIn(std::shared_ptr<AccountUser> user)
{
    if (!user)
        user = std::make_shared<FakeAccountUser>(std::weak_ptr<FakeAccountService>(), QStringLiteral("u1"));
    setState(AuthStatus::signedIn, std::move(user));
}

QCoro::Task<bool> FakeUploadTarget::safeToAutoUpload(std::shared_ptr<AccountUser>)
{
    // Counted before answering, so a test can tell a refusal from not being asked.
    ++safetyChecks;
    co_return safe;
}

QCoro::Task<> FakeUploadTarget::upload(std::shared_ptr<AccountUser>)
{
    // Thrown before the time is noted, so a failed upload leaves no entry in uploadsAtMs.
    if (failUploads)
        throw std::runtime_error("quota exceeded");
    uploadsAtMs.append(m_clock.monotonicMicroseconds() / 1000);
    co_return;
}

TestLibrary::TestLibrary(const QString& dataDir, Clock& clock, Preferences& prefs, bool load)
    : audio(dataDir, clock)
    , trash(dataDir, clock)
    , notes(noteStore, audio, folderStore, prefs, trash, clock)
    , setlists(songStore, setlistStore, trash, clock)
    , performances(demoStore, audio, trash, clock)
{
    // With load off, the caller can fill the stores first and must then load the three controllers
    // itself.
    if (!load)
        return;
    await(notes.load());
    await(setlists.load());
    await(performances.load());
}

StartupTest::StartupTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 10}))
{
    m_stores.notes = std::make_unique<ScriptedRepository<Note>>();
    m_stores.folders = std::make_unique<ScriptedRepository<Folder>>();
    m_stores.songs = std::make_unique<ScriptedRepository<Song>>();
    m_stores.setlists = std::make_unique<ScriptedRepository<Setlist>>();
    m_stores.performances = std::make_unique<ScriptedRepository<PerformanceProject>>();
    m_stores.lyrics = std::make_unique<ScriptedRepository<FavouriteLyrics>>();
    // The casts are sound because the stores were created with these types just above. The
    // pointers stay good when m_stores is moved, since moving a unique_ptr does not move its
    // object.
    noteStore = static_cast<ScriptedRepository<Note>*>(m_stores.notes.get());
    folderStore = static_cast<ScriptedRepository<Folder>*>(m_stores.folders.get());
    songStore = static_cast<ScriptedRepository<Song>*>(m_stores.songs.get());
    setlistStore = static_cast<ScriptedRepository<Setlist>*>(m_stores.setlists.get());
    demoStore = static_cast<ScriptedRepository<PerformanceProject>*>(m_stores.performances.get());
    lyricsStore = static_cast<ScriptedRepository<FavouriteLyrics>*>(m_stores.lyrics.get());
    // Code that asks for the global clock now gets the manual one; the destructor takes it back
    // before the member is destroyed.
    Clock::setInstance(&clock);
}

StartupTest::~StartupTest()
{
    // Outstanding work is finished while the context still exists. The context then goes before
    // the log and the clock, and before the fixture's members, which the host's callbacks reach
    // through this.
    settleTurns(5);
    m_context.reset();
    AppLog::resetForTest();
    Clock::setInstance(nullptr);
}

StartupContext& StartupTest::start()
{
    StartupHost host;
    host.dataDir = [this]() { return home.dataDir(); };
    host.clock = &clock;
    host.openPreferences = []() -> QCoro::Task<std::unique_ptr<Preferences>> {
        co_return std::make_unique<Preferences>();
    };
    host.registry = &registry;
    host.lifecycle = &lifecycle;
    host.reminders = [this](Preferences&) {
        ReminderSync::Target target;
        target.syncAllFromPrefs = [this](QList<Setlist>) -> QCoro::Task<> {
            ++fullSyncs;
            co_return;
        };
        target.syncGigReminders = [this](QList<Setlist> gigs) -> QCoro::Task<> {
            QStringList names;
            for (const Setlist& gig : gigs)
                names << gig.name;
            gigSyncs << names;
            // One entry is added to each list per call, so the same index in gigSyncs and
            // gigSyncsAtMs belongs to the same sync.
            gigSyncsAtMs << clock.monotonicMicroseconds() / 1000;
            co_return;
        };
        return target;
    };
    host.uploads = [this](Preferences&) -> std::unique_ptr<AutoUploadTarget> {
        auto target = std::make_unique<FakeUploadTarget>(clock);
        // The app takes ownership; this plain pointer is good only as long as the app keeps the
        // target. The auth pointer below works the same way.
        uploads = target.get();
        return target;
    };
    host.autoBackup = [this](Preferences&) -> QCoro::Task<bool> {
        ++autoBackups;
        co_return false;
    };
    host.makeAuth = [this](Preferences&, PluginRegistry&) -> std::unique_ptr<AuthController> {
        steps << QStringLiteral("makeAuth");
        auto made = std::make_unique<TestAuth>();
        auth = made.get();
        return made;
    };
    // The stores are moved out of the fixture here, so a second call would hand over empty
    // pointers.
    host.makeStores = [this]() { return std::move(m_stores); };
    host.showRoot = [this](AppScope& scope) {
        ++rootsShown;
        // Read at the moment the root is shown, because by the time a test looks, the loads may
        // have finished.
        anyLoadedAtShow = scope.notes().loaded() || scope.setlists().loaded() || scope.performances().loaded();
    };
    host.trace = [this](const QString& step) { steps << step; };
    m_context = await(appMain(std::move(host)));
    return *m_context;
}
