/*
 * Registers the plugins, builds an AuthController from the registered core and account service,
 * and checks that creating an account signs the user in and leaves a file only its owner can read
 * or write.
 */
#include "account_fixture.h"

#include "platform/plugin_registry.h"

#include <sys/stat.h>

TEST_F(AccountTest, TheRegisteredAccountServiceWorksThroughTheRegisteredCore)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // keeps the developer's keychain out of it
    PluginRegistry registry;
    // The variable is missing just for this call, so the choice between keychain and file has to
    // fall here; it is put back before the controller exists.
    registerPlugins(registry);
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    AuthController c(AuthController::Backend{registry.get<CloudCore>(QStringLiteral("cloud core")),
        registry.get<AccountService>(QStringLiteral("cloud authentication")),
        DefaultFirebaseOptions::fromPreferences(*preferences)});
    settleUntil([&c]() { return c.status() != AuthStatus::initializing; });
    ASSERT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_EQ(await(c.createAccount(QStringLiteral("r@b.c"), QStringLiteral("secret1"))), std::nullopt);
    EXPECT_EQ(c.status(), AuthStatus::signedIn);
    EXPECT_EQ(cloud.users().size(), 1u);
    // Without a session bus the sign-in is kept in the owner-only file.
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(TokenStore::defaultFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    await(c.signOut());
}
