// Reminders and keep-awake through a private session bus (run under dbus-run-session) against
// fake_desktop_bus, a small server of our own that records what reaches it.

#include "core/app_log.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "platform/linux_keep_awake.h"
#include "platform/linux_notification_platform.h"
#include "services/notification_service.h"

#include "support/await.h"
#include "support/temp_home.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parts the fields of a recorded call. The server has to join them with the same character; a
// control character won't turn up in the titles and bodies sent here, as a comma might.
const QChar kSep(0x1f);

LocalDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return LocalDateTime::fromFields({y, mo, d, h, mi, 0, 0}).value();
}

Setlist gig(const QString& id, LocalDateTime date, const QString& venue)
{
    return Setlist{.name = QStringLiteral("Show"), .id = id, .date = date, .venue = venue};
}

// Runs the event loop until pred holds (replies cross the bus); gives up after 10 s.
template<class Pred>
bool waitUntil(Pred pred)
{
    // Bus replies take real time while the test's clock stands still, so the limit is measured
    // with a timer of its own. pred is asked once more at the end, so a reply from the last round
    // still counts.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

class DesktopBus : public TempHomeTest
{
protected:
    // One server process serves the whole suite. What goes wrong here is kept in s_error, and
    // SetUp reports it for each test.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            s_error = "no session bus: run these tests under dbus-run-session";
            return;
        }
        s_server = new QProcess;
        s_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_server->start(test_build_tree::qtPath(FAKE_DESKTOP_BUS), {});
        // A started process is not enough: the line it prints shows that it is ready, so no test
        // calls it too early.
        if (!s_server->waitForStarted(10'000) || !s_server->waitForReadyRead(10'000)
            || !s_server->readAll().startsWith("ready"))
            s_error = "fake_desktop_bus did not start";
    }

    static void TearDownTestSuite()
    {
        if (s_server) {
            s_server->terminate();
            if (!s_server->waitForFinished(5'000))
                s_server->kill();
            // Waits again after a kill, so the process has ended before its QProcess is deleted.
            s_server->waitForFinished(5'000);
            delete s_server;
            s_server = nullptr;
        }
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test waits for a server
        // that isn't there.
        ASSERT_EQ(s_error, "");
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        Clock::setInstance(&clock);
        control(QStringLiteral("Reset"));
    }

    void TearDown() override
    {
        // The clock is a member of the fixture, so the global pointer to it must go before the
        // fixture does.
        Clock::setInstance(nullptr);
        AppLog::resetForTest();
        ScreenWake::resetForTest();
    }

    // Blocks until the server has answered, so the change is in place on return. No events are
    // processed meanwhile; signals set off by the call arrive once the event loop runs again,
    // which is what waitUntil is for.
    static QDBusMessage control(const QString& method, const QVariantList& args = {})
    {
        QDBusInterface desktop(QStringLiteral("org.melvarra.FakeDesktop"), QStringLiteral("/control"),
            QStringLiteral("org.melvarra.FakeDesktop"));
        return desktop.callWithArgumentList(QDBus::Block, method, args);
    }

    // The recorded calls whose first field is method, each split into its fields.
    static QList<QStringList> calls(const QString& method)
    {
        // value(0) answers an empty value when there is nothing at that place, so a reply without
        // arguments reads as no calls instead of going out of range.
        QList<QStringList> out;
        for (const QString& call : control(QStringLiteral("Calls")).arguments().value(0).toStringList())
            if (const QStringList fields = call.split(kSep); fields.value(0) == method)
                out.append(fields);
        return out;
    }

    QString storePath() const { return home.configDir() + QStringLiteral("/melvarra/notifications.json"); }

    QStringList notifyLines()
    {
        QStringList lines;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (const qsizetype i = line.indexOf(QLatin1String("[notify] ")); i >= 0)
                lines.append(line.mid(i + 9));
        return lines;
    }

    static inline std::string s_error;
    static inline QProcess* s_server = nullptr;
    ManualClock clock{local(2026, 6, 10, 14)};
    InMemoryPreferences prefs;
};

TEST_F(DesktopBus, ADueGigReminderIsShownAndItsDefaultActionReachesTheTapHandler)
{
    auto platform = std::make_shared<LinuxNotificationPlatform>(storePath());
    NotificationService service(prefs, platform);
    QList<std::optional<QString>> taps;
    service.setTapHandler([&](std::optional<QString> payload) { taps.append(payload); });
    await(service.syncGigReminders({gig(QStringLiteral("g-42"), local(2026, 6, 10, 20), QStringLiteral("Blue Note"))}));
    EXPECT_EQ(platform->pending().size(), 1) << "only Gig today lies ahead, at 16:00";

    QList<std::pair<int, uint>> shown;
    QObject::connect(platform.get(), &LinuxNotificationPlatform::shown, [&](int id, uint serverId) { shown.append({id, serverId}); });
    // The clock starts at 14:00 and the reminder is due two hours later, at 7,200,000 ms. One
    // millisecond less must not show it.
    clock.advance(2 * 3600 * 1000 - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls(QStringLiteral("Notify")).isEmpty()) << "not due before 16:00";
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));

    const QList<QStringList> notifies = calls(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 1);
    const QStringList n = notifies[0];
    // Field 0 is the method, so the arguments of Notify start at 1: the app name, then the title
    // at 4, the body at 5, the actions at 6 and the urgency with its type at 7.
    EXPECT_EQ(n[1], QStringLiteral("Melvarra"));
    EXPECT_EQ(n[4], QStringLiteral("Gig today"));
    EXPECT_EQ(n[5], QStringLiteral("Blue Note — break a leg tonight!"));
    EXPECT_TRUE(n[6].startsWith(QStringLiteral("default,"))) << n[6].toStdString();
    EXPECT_EQ(n[7], QStringLiteral("2/uchar")) << "gig day is urgent, sent as a byte";
    EXPECT_TRUE(platform->pending().isEmpty());

    // The action carries the number the server gave out, not the platform's own id, and the
    // platform has to find the payload by it. An action other than default is no tap.
    control(QStringLiteral("InvokeAction"), {QVariant::fromValue(shown[0].second), QStringLiteral("other")});
    control(QStringLiteral("InvokeAction"), {QVariant::fromValue(shown[0].second), QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
    EXPECT_EQ(taps, (QList<std::optional<QString>>{QStringLiteral("gig:g-42")}));
}

TEST_F(DesktopBus, TheScheduleSurvivesARestartAndWhatPassedMeanwhileIsDropped)
{
    clock.setNow(local(2026, 6, 10, 9));
    {
        auto platform = std::make_shared<LinuxNotificationPlatform>(storePath());
        NotificationService service(prefs, platform);
        await(service.syncGigReminders({gig(QStringLiteral("g-7"), local(2026, 6, 12, 20), QStringLiteral("Jazz Cellar"))}));
        EXPECT_EQ(platform->pending().size(), 2);
        // Lets outstanding work finish before the platform goes, since the next one learns the
        // schedule from the file at the same path.
        await(platform->idle());
    }
    // The program is not running while the early reminder (10 June 10:00) passes.
    clock.setNow(local(2026, 6, 11, 12));

    auto platform = std::make_shared<LinuxNotificationPlatform>(storePath());
    NotificationService service(prefs, platform);
    ASSERT_TRUE(await(service.ensureReady()));
    const QList<ScheduledNotification> pending = platform->pending();
    // Two reminders were stored. The one for 10 June 10:00 has passed by 11 June 12:00 and is
    // dropped, not shown late.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].title, QStringLiteral("Gig today"));
    EXPECT_EQ(pending[0].when, local(2026, 6, 12, 10));
    EXPECT_EQ(pending[0].payload, QStringLiteral("gig:g-7"));

    int shown = 0;
    QObject::connect(platform.get(), &LinuxNotificationPlatform::shown, [&] { ++shown; });
    // 22 hours on from 11 June 12:00 is 12 June 10:00, exactly when the remaining reminder is due.
    clock.advance(22 * 3600 * 1000);
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    const QList<QStringList> notifies = calls(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 1);
    EXPECT_EQ(notifies[0][5], QStringLiteral("Jazz Cellar — break a leg tonight!"));
}

TEST_F(DesktopBus, BodiesAreEscapedOnlyForAServerThatReadsMarkup)
{
    struct Case {
        const char* what;
        QStringList capabilities;
        QString body;
    };
    const Case cases[] = {
        {"plain text server", {QStringLiteral("body")}, QStringLiteral("<b>Rock & Roll</b> — break a leg tonight!")},
        {"markup server", {QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("&lt;b&gt;Rock &amp; Roll&lt;/b&gt; — break a leg tonight!")},
    };
    // One platform goes through both cases, so it must notice that the server's capabilities have
    // changed and not stay with those it met first.
    auto platform = std::make_shared<LinuxNotificationPlatform>(storePath());
    NotificationService service(prefs, platform);
    int shown = 0;
    QObject::connect(platform.get(), &LinuxNotificationPlatform::shown, [&] { ++shown; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control(QStringLiteral("Reset"));
        control(QStringLiteral("SetCapabilities"), {c.capabilities});
        // The case before left the clock at 16:00. Back at 14:00, the reminder for 16:00 lies
        // ahead again.
        clock.setNow(local(2026, 6, 10, 14));
        await(service.syncGigReminders({gig(QStringLiteral("g-1"), local(2026, 6, 10, 20), QStringLiteral("<b>Rock & Roll</b>"))}));
        const int before = shown;
        clock.advance(2 * 3600 * 1000);
        ASSERT_TRUE(waitUntil([&] { return shown == before + 1; }));
        const QList<QStringList> notifies = calls(QStringLiteral("Notify"));
        ASSERT_EQ(notifies.size(), 1);
        EXPECT_EQ(notifies[0][4], QStringLiteral("Gig today"));
        EXPECT_EQ(notifies[0][5], c.body);
    }
}

TEST_F(DesktopBus, WithoutANotificationServerAShowFailsInTheLogAndTheRestStays)
{
    clock.setNow(local(2026, 6, 1, 9));
    auto platform = std::make_shared<LinuxNotificationPlatform>(storePath());
    NotificationService service(prefs, platform);
    await(service.syncPracticeReminder(true, 18, 0));
    // At 09:00 the reminder for 18:00 today is still to come, so it is the first of the 60 and
    // falls due after the 9 hours below.
    ASSERT_EQ(platform->pending().size(), 60);

    // Gives up the notification service but keeps the control interface, through which the test
    // brings the service back later.
    ASSERT_TRUE(control(QStringLiteral("ReleaseNotifications")).arguments().value(0).toBool());
    QStringList failures;
    int shown = 0;
    QObject::connect(platform.get(), &LinuxNotificationPlatform::showFailed, [&](int, const QString& e) { failures.append(e); });
    QObject::connect(platform.get(), &LinuxNotificationPlatform::shown, [&] { ++shown; });
    clock.advance(9 * 3600 * 1000);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    control(QStringLiteral("AcquireNotifications"));
    // The reminder that failed is used up and not put back: 60 less 1 leaves 59.
    EXPECT_EQ(platform->pending().size(), 59);
    bool logged = false;
    for (const QString& line : notifyLines())
        logged = logged || line.startsWith(QStringLiteral("notification show failed: "));
    EXPECT_TRUE(logged);

    clock.advance(24 * 3600 * 1000);
    // One shown after a day means that the next reminder came on time and the failed one was not
    // made up for.
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
    const QList<QStringList> notifies = calls(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 1);
    EXPECT_EQ(notifies[0][4], QStringLiteral("Practice time"));
    EXPECT_EQ(notifies[0][7], QStringLiteral("1/uchar"));
}

TEST_F(DesktopBus, TwoHoldsAndOneReleaseInhibitOnceAndTheLastReleaseUninhibits)
{
    auto awake = std::make_shared<LinuxKeepAwake>();
    int answers = 0;
    QObject::connect(awake.get(), &LinuxKeepAwake::answered, [&] { ++answers; });
    ScreenWake::resetForTest();
    ScreenWake::setFacility(awake);

    ScreenWake::hold(QStringLiteral("stage"));
    ScreenWake::hold(QStringLiteral("stage"));
    ScreenWake::release(QStringLiteral("stage"));
    // Two holds less one release leave one, so a single Inhibit is all that may have reached the
    // bus, and nothing has been undone yet.
    ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
    const QList<QStringList> inhibits = calls(QStringLiteral("Inhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    // Fields 1 and 2 are the app name and the reason. Field 3 is the cookie the server answered,
    // recorded along with the call.
    EXPECT_EQ(inhibits[0].mid(1, 2), (QStringList{QStringLiteral("Melvarra"), QStringLiteral("Keeping the screen awake")}));
    EXPECT_TRUE(calls(QStringLiteral("UnInhibit")).isEmpty());

    ScreenWake::release(QStringLiteral("stage"));
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    const QList<QStringList> unInhibits = calls(QStringLiteral("UnInhibit"));
    ASSERT_EQ(unInhibits.size(), 1);
    EXPECT_EQ(unInhibits[0][1], inhibits[0][3]) << "the cookie Inhibit answered";
}

TEST_F(DesktopBus, AReleaseBeforeTheInhibitAnswerGivesTheCookieBackWhenItArrives)
{
    auto awake = std::make_shared<LinuxKeepAwake>();
    int answers = 0;
    QObject::connect(awake.get(), &LinuxKeepAwake::answered, [&] { ++answers; });
    ScreenWake::resetForTest();
    ScreenWake::setFacility(awake);
    ScreenWake::hold(QStringLiteral("tuner"));
    // No events are processed between hold and release, so Inhibit's answer can't have come in and
    // there is no cookie to give back yet. Forgetting the release at this point would keep the
    // screen awake with no hold left.
    ScreenWake::release(QStringLiteral("tuner"));
    // The first answer is Inhibit's with the cookie, the second that of the UnInhibit sent once
    // the cookie is known.
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    const QList<QStringList> inhibits = calls(QStringLiteral("Inhibit"));
    const QList<QStringList> unInhibits = calls(QStringLiteral("UnInhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    ASSERT_EQ(unInhibits.size(), 1);
    EXPECT_EQ(unInhibits[0][1], inhibits[0][3]);
}

} // namespace
