/*
 * Tests the update service: how it compares versions, reads version.json from a site, respects a
 * declined version and opens the download page. Each test builds its own service with serviceAt(),
 * on the fixture's manual clock, in-memory preferences and fake launcher, and usually points it at
 * the local web server. The captured log is part of the result: quiet failures must leave it
 * empty, and the other cases must leave exactly the expected line.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "log_capture.h"
#include "support/local_http_server.h"
#include "platform/fakes/fake_url_launcher.h"
#include "platform/plugin_registry.h"
#include "platform/url_launcher.h"
#include "services/update_service.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(UpdateServiceIsNewer, ComparesNumberByNumberAgainstTheRunningVersion)
{
    const struct {
        const char* version;
        bool newer;
    } cases[] = {
        {"1.2.4", true}, {"1.2.10", true}, {"1.3", true}, {"1.2.3.1", true}, {"2", true}, {" 1 . 2 . 4 ", true},
        {"1.2.3", false}, {"1.2", false}, {"v2", false}, {"1.2.3.0", false}, {"0.9.9", false}, {"", false},
        {"1.1.99", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateService::isNewer(QString::fromUtf8(c.version)), c.newer) << c.version;
}

namespace {

class UpdateServiceTest : public TempHomeTest
{
protected:
    // Keeps requests to the local server from going through a proxy set in the environment.
    UpdateServiceTest() { qputenv("no_proxy", "127.0.0.1,localhost"); }

    // Replaces only the site address; the other options keep their build defaults.
    UpdateService serviceAt(const QString& site)
    {
        DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
        options.siteUrl = site;
        return UpdateService(preferences, options, clock, launcher);
    }

    // openDownloadPage() is not awaited, so its work is given ten rounds of the event loop to
    // finish.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    ManualClock clock;
    InMemoryPreferences preferences;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    LocalHttpServer server;
    // The base class is built before the members, so the temporary home exists by the time its
    // folder is used here.
    LogCapture log{home.dataDir()};
};

} // namespace

TEST_F(UpdateServiceTest, OffersANewerVersionUnlessItWasDeclined)
{
    UpdateService service = serviceAt(server.baseUrl());
    server.answer(QStringLiteral("/version.json"), 200, R"({"windows":"9.9.9","linux":"1.2.4"})");
    // Declining covers this one version: 1.2.4 is then held back without a log line, but 1.2.5 is
    // offered below. The higher "windows" entry must not count.
    await(service.decline(QStringLiteral("1.2.4")));
    EXPECT_EQ(preferences.getString(QStringLiteral("update.declinedVersion")), QStringLiteral("1.2.4"));
    EXPECT_EQ(await(service.updateWorthAnnouncing()), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());

    server.answer(QStringLiteral("/version.json"), 200, R"({"linux":"1.2.5"})");
    EXPECT_EQ(await(service.updateWorthAnnouncing()), std::optional<QString>(QStringLiteral("1.2.5")));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[update] newer Linux build available: 1.2.5")});

    server.answer(QStringLiteral("/version.json"), 200, R"({"linux":"1.2.3"})");
    EXPECT_EQ(await(service.updateWorthAnnouncing()), std::nullopt) << "the running version is not newer";
    EXPECT_EQ(server.received().last().target, QByteArray("/version.json"));
}

TEST_F(UpdateServiceTest, AFailingOrMalformedVersionFileGivesNoneSilently)
{
    // The 9.0 in these bodies would be newer than the running version, so wrongly accepting one
    // would show. They cover an error status with a good body, a number instead of a string, a
    // missing entry, a wrong outer type and text that is not JSON.
    UpdateService service = serviceAt(server.baseUrl());
    const struct {
        int status;
        const char* body;
    } cases[] = {
        {404, R"({"linux":"9.0"})"},
        {200, R"({"linux":5})"},
        {200, R"({"windows":"9.0"})"},
        {200, R"(["9.0"])"},
        {200, "not json"},
    };
    for (const auto& c : cases) {
        server.answer(QStringLiteral("/version.json"), c.status, c.body);
        // Whatever the method's name says, it reads the "linux" entry: a body with only "windows"
        // gives none.
        EXPECT_EQ(await(service.latestWindowsVersion()), std::nullopt) << c.status << " " << c.body;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(UpdateServiceTest, ASilentSiteGivesNoneAfterTenSecondsOnTheClock)
{
    SilentServer silent;
    UpdateService service = serviceAt(silent.baseUrl());
    // The clock must move while await() is running the event loop, after the request has set its
    // timeout. Advanced any earlier, it would pass before there was a timer to fire.
    QTimer::singleShot(0, [this]() { clock.advance(10000); });
    EXPECT_EQ(await(service.updateWorthAnnouncing()), std::nullopt);
    // The timeout must not leave a timer behind on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(UpdateServiceTest, WithoutASiteAddressThereIsNoRequestAndNoPage)
{
    UpdateService service = serviceAt(QString());
    EXPECT_EQ(await(service.updateWorthAnnouncing()), std::nullopt);
    // The fixture's server is running all the same, so a request sent to it would be seen here.
    EXPECT_TRUE(server.received().isEmpty());
    service.openDownloadPage();
    settle();
    EXPECT_TRUE(launcher->openedUrls().isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[update] could not open browser: no web site address is set")});
}

TEST_F(UpdateServiceTest, TheDownloadPageOpensTheSiteAndAFailingOpenerIsLogged)
{
    UpdateService service = serviceAt(QStringLiteral("https://site.example"));
    service.openDownloadPage();
    settle();
    EXPECT_EQ(launcher->openedUrls(), QList<QUrl>{QUrl(QStringLiteral("https://site.example"))});

    launcher->failWith(std::make_exception_ptr(std::runtime_error("no application opens https addresses")));
    service.openDownloadPage();
    settle();
    // The list holds the failed attempt alone, so the successful opening before it logged nothing.
    // The exception's own text ends the line.
    EXPECT_EQ(log.lines(),
        QStringList{QStringLiteral("[update] could not open browser: no application opens https addresses")});
}

TEST(UrlLaunching, IsARegisteredPlatformFacility)
{
    PluginRegistry registry;
    registerPlugins(registry);
    EXPECT_NE(registry.get<UrlLauncher>(QStringLiteral("URL launching")), nullptr);
}
