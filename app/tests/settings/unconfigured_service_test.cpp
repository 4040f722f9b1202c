// A build without an account-service key sends nothing anywhere: the settings and backup pages
// over a real account controller, a feedback attempt and the start-up announcement, all with the
// service addresses pointed at a local server that keeps every request it gets.
#include "settings_fixture.h"

#include "core/backend_options.h"
#include "features/settings/backup_screen.h"
#include "features/settings/cloud_backup_tiles.h"
#include "features/settings/settings_screen.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "platform/account/cloud_core.h"
#include "platform/account/rest_account_service.h"
#include "platform/account/token_store.h"
#include "services/announcement_service.h"
#include "services/feedback.h"
#include "support/await.h"
#include "support/local_http_server.h"

namespace {

// The default database's feedback collection as the request path, used both to prepare the answer
// and to check where the request went.
const QString kFeedbackPath = QStringLiteral("/v1/projects/melvarra/databases/(default)/documents/feedback");

// A test first stores the key and addresses, then starts the account, then opens pages; each step
// reads what the one before it left behind. The key is the setting in which the two tests differ.
class UnconfiguredServiceTest : public SettingsTest
{
protected:
    // The account controller of the product over the account component, made once the backend
    // preferences are set, as at start-up.
    void startAccount()
    {
        store = std::make_shared<TokenStore>(nullptr, home.path() + QStringLiteral("/account.json"), &world->manualClock);
        core = std::make_shared<CloudCore>();
        // This one service object goes both into the plugin registry and into the controller, so
        // the pages and the controller talk to the same account.
        service = std::make_shared<RestAccountService>(core, store, NetworkTimeouts{}, &world->manualClock);
        world->plugins.add<AccountService>(QStringLiteral("cloud authentication"), service);
        world->useAuth(std::make_unique<AuthController>(
            AuthController::Backend{core, service, DefaultFirebaseOptions::fromPreferences(world->prefs)}));
        // The controller settles its status in its own time. Without the wait, a test could read
        // "initializing" and see parts hidden for the wrong reason.
        settleUntil([this] { return world->auth->status() != AuthStatus::initializing; });
    }
    // Account, token and database addresses all lead to the same local server, so a request to any
    // of the three shows up in one list.
    void pointAtServer(const QString& key)
    {
        await(world->prefs.setString(DefaultFirebaseOptions::kApiKey, key));
        await(world->prefs.setString(DefaultFirebaseOptions::kProjectId, QStringLiteral("melvarra")));
        for (const QString& address :
            {DefaultFirebaseOptions::kAccountUrl, DefaultFirebaseOptions::kTokenUrl, DefaultFirebaseOptions::kDatabaseUrl})
            await(world->prefs.setString(address, server.baseUrl()));
    }
    bool sendFeedback()
    {
        return await(submitFeedback(QStringLiteral("It crashed"), QStringLiteral("bug"), world->registry(), world->prefs));
    }

    LocalHttpServer server;
    std::shared_ptr<TokenStore> store;
    std::shared_ptr<CloudCore> core;
    std::shared_ptr<RestAccountService> service;
};

} // namespace

TEST_F(UnconfiguredServiceTest, WithoutAKeyNoRequestLeavesAndEveryPartThatWouldSendOneIsHidden)
{
    // The server would accept feedback, so when sending fails below, a refusing server can't be
    // the cause.
    server.answer(kFeedbackPath, 200, "{}");
    pointAtServer(QStringLiteral("REPLACE_WITH_API_KEY")); // the key of a build given none
    startAccount();
    EXPECT_EQ(world->auth->status(), AuthStatus::notConfigured);

    push(new SettingsScreen(*world), QStringLiteral("settings"));
    // The parts must be absent from the object tree, so there is nothing left that could be shown
    // or clicked by mistake.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("accountSection.signIn")), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settings.row.feedback")), nullptr);
    // The text has to leave out cloud sync as well, in step with the missing cloud tiles on the
    // page behind it.
    EXPECT_EQ(part<ListTile>(QStringLiteral("settings.row.backup"))->subtitle(),
        QStringLiteral("Export & restore, automatic backups"));
    click(QStringLiteral("settings.row.backup"));
    ASSERT_NE(window.findChild<BackupScreen*>(), nullptr);
    EXPECT_EQ(window.findChild<CloudBackupTiles*>(), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("cloudTiles.signIn")), nullptr);

    EXPECT_FALSE(sendFeedback());
    // Built from the same stored options, so a request by this service would reach the local
    // server too.
    AnnouncementService announcements(world->prefs, DefaultFirebaseOptions::fromPreferences(world->prefs),
        world->manualClock);
    EXPECT_EQ(await(announcements.announcementWorthShowing()), std::nullopt);
    // Gives a request that is still on its way time to arrive before the list is checked.
    settle();
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(UnconfiguredServiceTest, WithAKeyFeedbackAndTheCloudTilesAreBack)
{
    server.answer(kFeedbackPath, 200, "{}");
    pointAtServer(QStringLiteral("test-key"));
    startAccount();
    push(new SettingsScreen(*world), QStringLiteral("settings"));
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("settings.row.feedback")), nullptr);
    // The same row now names cloud sync, so its text follows the key as the tiles do.
    EXPECT_EQ(part<ListTile>(QStringLiteral("settings.row.backup"))->subtitle(),
        QStringLiteral("Export & restore, automatic backups, cloud sync"));
    push(new BackupScreen(*world), QStringLiteral("backup"));
    EXPECT_NE(window.findChild<CloudBackupTiles*>(), nullptr);

    // Starting the account or opening the pages may already have sent something, so just the
    // increase is checked.
    const qsizetype before = server.received().size();
    EXPECT_TRUE(sendFeedback());
    // Ends the test unless exactly one request was added, which also makes reading the last one
    // valid.
    ASSERT_EQ(server.received().size(), before + 1);
    EXPECT_EQ(server.received().last().method, QByteArray("POST"));
    EXPECT_EQ(server.received().last().target, kFeedbackPath.toUtf8());
}
