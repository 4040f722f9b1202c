// AuthController over the in-process account fake: the getters, the texts of errors that are
// not account errors, and dispose.
#include "platform/account/cloud_core.h"
#include "platform/account/fake_account_service.h"
#include "services/auth/auth_controller.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

DefaultFirebaseOptions usableOptions()
{
    DefaultFirebaseOptions o = DefaultFirebaseOptions::buildDefaults();
    o.apiKey = QStringLiteral("test-key");
    o.projectId = QStringLiteral("melvarra");
    return o;
}

class ControllerWithFake : public ::testing::Test
{
protected:
    AuthController& make()
    {
        controller = std::make_unique<AuthController>(
            AuthController::Backend{std::make_shared<CloudCore>(), accounts, usableOptions()});
        settle();
        return *controller;
    }

    std::shared_ptr<FakeAccountService> accounts = std::make_shared<FakeAccountService>();
    std::unique_ptr<AuthController> controller;
};

} // namespace

TEST_F(ControllerWithFake, GettersFollowTheUser)
{
    struct Case {
        const char* name;
        std::optional<QString> displayName;
        bool verified;
        QStringList providers;
        QString expectedName;
        bool needsVerification;
    };
    const Case cases[] = {
        {"no display name", std::nullopt, false, {QStringLiteral("password")}, QStringLiteral("t@b.c"), true},
        {"blank display name", QStringLiteral("   "), false, {QStringLiteral("password")}, QStringLiteral("t@b.c"), true},
        {"padded display name", QStringLiteral("  Tester "), true, {QStringLiteral("password")}, QStringLiteral("Tester"), false},
        {"no password provider", QStringLiteral("Tester"), false, {QStringLiteral("google.com")}, QStringLiteral("Tester"), false},
    };
    for (const Case& k : cases) {
        accounts = std::make_shared<FakeAccountService>();
        FakeAccountService::Account a;
        a.email = QStringLiteral("t@b.c");
        a.password = QStringLiteral("secret1");
        a.displayName = k.displayName;
        a.emailVerified = k.verified;
        a.providerIds = k.providers;
        accounts->addAccount(a);
        accounts->startSignedIn(QStringLiteral("t@b.c"));
        AuthController& c = make();
        ASSERT_EQ(c.status(), AuthStatus::signedIn) << k.name;
        EXPECT_EQ(c.email(), QStringLiteral("t@b.c")) << k.name;
        EXPECT_EQ(c.displayName(), k.expectedName) << k.name;
        EXPECT_EQ(c.needsEmailVerification(), k.needsVerification) << k.name;
        // An unverified user is reloaded once on arrival, in case the mail was answered meanwhile.
        EXPECT_EQ(accounts->calls(QStringLiteral("reload")), k.verified ? 0 : 1) << k.name;
    }
}

TEST_F(ControllerWithFake, ErrorsWithoutACodeGetTheOperationsPrefix)
{
    FakeAccountService::Account a;
    a.email = QStringLiteral("t@b.c");
    a.password = QStringLiteral("secret1");
    a.emailVerified = true;
    accounts->addAccount(a);
    accounts->startSignedIn(QStringLiteral("t@b.c"));
    AuthController& c = make();
    ASSERT_EQ(c.status(), AuthStatus::signedIn);

    const auto boom = [] { return std::make_exception_ptr(std::runtime_error("disk on fire")); };
    struct Case {
        const char* operation;
        std::function<QCoro::Task<std::optional<QString>>()> run;
        const char* prefix;
    };
    const Case cases[] = {
        {"signIn", [&] { return c.signInWithEmail(QStringLiteral("t@b.c"), QStringLiteral("secret1")); }, "Sign-in failed. "},
        {"createUser", [&] { return c.createAccount(QStringLiteral("n@b.c"), QStringLiteral("secret1")); },
            "Could not create the account. "},
        {"sendPasswordReset", [&] { return c.sendPasswordReset(QStringLiteral("t@b.c")); },
            "Could not send the reset email. "},
        {"sendEmailVerification", [&] { return c.resendVerification(); }, "Could not send the email. "},
        {"delete", [&] { return c.deleteAccount(); }, "Could not delete the account. "},
    };
    for (const Case& k : cases) {
        accounts->failNext(QString::fromLatin1(k.operation), boom());
        auto task = k.run();
        EXPECT_EQ(await(std::move(task)), QString::fromUtf8(k.prefix) + QStringLiteral("disk on fire")) << k.operation;
    }
    // An account error with a code the table does not list.
    accounts->failNext(QStringLiteral("signIn"), std::make_exception_ptr(AccountError(QStringLiteral("operation-not-allowed"))));
    EXPECT_EQ(await(c.signInWithEmail(QStringLiteral("t@b.c"), QStringLiteral("secret1"))),
        QStringLiteral("Something went wrong (operation-not-allowed)."));

    // signOut and refreshUser swallow errors; refreshUser then leaves the user and tells nobody.
    int changes = 0;
    QObject::connect(&c, &AuthController::changed, [&changes]() { ++changes; });
    const auto before = c.user();
    accounts->failNext(QStringLiteral("reload"), boom());
    await(c.refreshUser());
    EXPECT_EQ(c.user(), before);
    EXPECT_EQ(changes, 0);
    accounts->failNext(QStringLiteral("signOut"), boom());
    await(c.signOut());
    EXPECT_EQ(c.status(), AuthStatus::signedIn);
}

TEST_F(ControllerWithFake, CreatingAnAccountWithoutAUserSendsNoMail)
{
    AuthController& c = make();
    ASSERT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_EQ(await(c.createAccount(QStringLiteral(" n@b.c "), QStringLiteral("secret1"))), std::nullopt);
    EXPECT_EQ(accounts->mails(), QStringList{QStringLiteral("VERIFY_EMAIL n@b.c")});
    EXPECT_EQ(c.status(), AuthStatus::signedIn);
    EXPECT_EQ(await(c.resendVerification()), std::nullopt);
    await(c.signOut());
    EXPECT_EQ(await(c.resendVerification()), std::nullopt); // nothing to do without a user
    EXPECT_EQ(accounts->calls(QStringLiteral("sendEmailVerification")), 2);
}

TEST_F(ControllerWithFake, DisposeEndsTheSubscription)
{
    FakeAccountService::Account a;
    a.email = QStringLiteral("t@b.c");
    a.password = QStringLiteral("secret1");
    accounts->addAccount(a);
    AuthController& c = make();
    ASSERT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_EQ(accounts->subscriptions(), 1);
    c.dispose();
    EXPECT_EQ(accounts->subscriptions(), 0);
    await(accounts->signInWithEmailAndPassword(QStringLiteral("t@b.c"), QStringLiteral("secret1")));
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_EQ(c.user(), nullptr);
}
