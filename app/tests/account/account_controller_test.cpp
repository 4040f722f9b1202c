#include "account_fixture.h"

#include "core/async.h"

#include <QFile>

namespace {

QString jsonText(const Json& j, const char* key) { return QString::fromStdString(j.at(key).get<std::string>()); }

} // namespace

TEST_F(AccountTest, CreatingAnAccountSignsInAndMailsOneVerification)
{
    AuthController& c = startSettled();
    ASSERT_EQ(c.status(), AuthStatus::signedOut);

    EXPECT_EQ(await(c.createAccount(QStringLiteral(" a@b.c "), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    ASSERT_TRUE(c.user());
    EXPECT_FALSE(c.user()->uid().isEmpty());
    EXPECT_EQ(c.email(), QStringLiteral("a@b.c"));
    EXPECT_TRUE(c.needsEmailVerification());
    const Json mails = cloud.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(jsonText(mails[0], "type"), QStringLiteral("VERIFY_EMAIL"));
    EXPECT_EQ(jsonText(mails[0], "email"), QStringLiteral("a@b.c"));

    cloud.verifyEmail(QStringLiteral("a@b.c"));
    await(c.refreshUser());
    EXPECT_FALSE(c.needsEmailVerification());
    EXPECT_EQ(c.status(), AuthStatus::signedIn);
}

TEST_F(AccountTest, StatusesFollowTheAccountState)
{
    AuthController& c = start();
    std::vector<AuthStatus> seen{c.status()};
    QObject::connect(&c, &AuthController::changed, [&]() {
        if (seen.back() != c.status())
            seen.push_back(c.status());
    });
    settleUntil([&c]() { return c.status() != AuthStatus::initializing; });
    ASSERT_EQ(await(c.createAccount(QStringLiteral("s@b.c"), QStringLiteral("secret1"))), std::nullopt);
    await(c.signOut());
    EXPECT_EQ(seen, (std::vector<AuthStatus>{AuthStatus::initializing, AuthStatus::signedOut, AuthStatus::signedIn,
                        AuthStatus::signedOut}));
    EXPECT_EQ(c.user(), nullptr);
    EXPECT_EQ(c.email(), QString());
    EXPECT_EQ(c.displayName(), QString());
}

TEST_F(AccountTest, SignInAnswersTheFriendlyTextOfEachRefusal)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    await(c.signOut());

    struct Case {
        const char* forced; // message the fake is made to answer; null: the fake's own refusal
        const char* email;
        const char* password;
        QString expected;
    };
    const QString wrong = QStringLiteral("Wrong email or password.");
    const Case cases[] = {
        {nullptr, "a@b.c", "not-it", wrong},
        {nullptr, "nobody@b.c", "secret1", wrong},
        {"INVALID_PASSWORD", "a@b.c", "secret1", wrong},
        {"EMAIL_NOT_FOUND", "a@b.c", "secret1", wrong},
        {"INVALID_LOGIN_CREDENTIALS", "a@b.c", "secret1", wrong},
        {"EMAIL_EXISTS", "a@b.c", "secret1",
            QStringLiteral("There’s already an account with that email — try signing in.")},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "a@b.c", "secret1",
            QStringLiteral("Please pick a longer password (6+ characters).")},
        {"USER_DISABLED", "a@b.c", "secret1", QStringLiteral("This account has been disabled.")},
        {"INVALID_EMAIL", "a@b.c", "secret1", QStringLiteral("That email address doesn’t look right.")},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "a@b.c", "secret1",
            QStringLiteral("Too many attempts — wait a moment and try again.")},
        {"QUOTA_EXCEEDED", "a@b.c", "secret1", QStringLiteral("Something went wrong (quota-exceeded).")},
    };
    for (const Case& k : cases) {
        if (k.forced)
            cloud.force(QStringLiteral("POST"), QStringLiteral(":signInWithPassword"), 400, QString::fromUtf8(k.forced), 1);
        EXPECT_EQ(await(c.signInWithEmail(QString::fromUtf8(k.email), QString::fromUtf8(k.password))), k.expected)
            << (k.forced ? k.forced : k.email);
        EXPECT_EQ(c.status(), AuthStatus::signedOut);
    }

    // An answer that is not the service's error shape.
    cloud.force(QStringLiteral("POST"), QStringLiteral(":signInWithPassword"), 502, {}, 1, QByteArray("<html>bad gateway"));
    EXPECT_EQ(await(c.signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("secret1"))),
        QStringLiteral("Something went wrong (internal-error)."));

    // And the right password still works afterwards, with a trimmed address.
    EXPECT_EQ(await(c.signInWithEmail(QStringLiteral("  a@b.c "), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
}

TEST_F(AccountTest, CreatingAnExistingOrWeakAccountIsRefused)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    await(c.signOut());
    EXPECT_EQ(await(c.createAccount(QStringLiteral("A@b.c"), QStringLiteral("secret2"))),
        QStringLiteral("There’s already an account with that email — try signing in."));
    EXPECT_EQ(await(c.createAccount(QStringLiteral("n@b.c"), QStringLiteral("five5"))),
        QStringLiteral("Please pick a longer password (6+ characters)."));
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
}

TEST_F(AccountTest, NoServiceMeansNoConnection)
{
    AuthController& c = startSettled();
    cloud.stop();
    const QString noConnection = QStringLiteral("No connection — check your internet and try again.");
    EXPECT_EQ(await(c.signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), noConnection);
    EXPECT_EQ(await(c.sendPasswordReset(QStringLiteral("a@b.c"))), noConnection);
}

TEST_F(AccountTest, ASlowServiceTimesOutAsNoConnection)
{
    NetworkTimeouts shrunk;
    shrunk.accountMs = 200;
    AuthController& c = start(shrunk);
    settleUntil([&c]() { return c.status() != AuthStatus::initializing; });
    cloud.delay(QStringLiteral(":signInWithPassword"), 10000);
    EXPECT_EQ(await(c.signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("secret1"))),
        QStringLiteral("No connection — check your internet and try again."));
}

TEST_F(AccountTest, AFailedVerificationMailDoesNotFailTheNewAccount)
{
    AuthController& c = startSettled();
    cloud.force(QStringLiteral("POST"), QStringLiteral(":sendOobCode"), 400, QStringLiteral("QUOTA_EXCEEDED"));
    EXPECT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    EXPECT_TRUE(cloud.mails().empty());
    // Asking again reports it.
    EXPECT_EQ(await(c.resendVerification()), QStringLiteral("Something went wrong (quota-exceeded)."));
}

TEST_F(AccountTest, PasswordResetMailsTheTrimmedAddress)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    await(c.signOut());
    EXPECT_EQ(await(c.sendPasswordReset(QStringLiteral(" a@b.c "))), std::nullopt);
    EXPECT_EQ(await(c.sendPasswordReset(QStringLiteral("other@b.c"))), QStringLiteral("Wrong email or password."));
    int resets = 0;
    for (const Json& m : cloud.mails())
        if (jsonText(m, "type") == QLatin1String("PASSWORD_RESET")) {
            ++resets;
            EXPECT_EQ(jsonText(m, "email"), QStringLiteral("a@b.c"));
        }
    EXPECT_EQ(resets, 1);
}

TEST_F(AccountTest, DeletingTheAccount)
{
    AuthController& c = startSettled();
    cloud.clearRequests();
    EXPECT_EQ(await(c.deleteAccount()), QStringLiteral("Not signed in."));
    EXPECT_EQ(requestCount(), 0);

    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    cloud.force(QStringLiteral("POST"), QStringLiteral(":delete"), 400, QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), 1);
    EXPECT_EQ(await(c.deleteAccount()),
        QStringLiteral("For safety, deleting needs a fresh sign-in. Sign out, sign back in, then try again."));
    EXPECT_EQ(c.status(), AuthStatus::signedIn);

    EXPECT_EQ(await(c.deleteAccount()), std::nullopt);
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_TRUE(cloud.users().empty());
    EXPECT_FALSE(QFile::exists(TokenStore::defaultFilePath()));
}

TEST_F(AccountTest, AnIdTokenIsReusedUntilFiveMinutesAreLeft)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    auto user = c.user();
    const auto tokenRequests = [this]() {
        int n = 0;
        for (const Json& r : cloud.requests())
            n += r.at("path") == "/v1/token";
        return n;
    };

    const QString first = await(user->idToken());
    EXPECT_TRUE(first.startsWith(QStringLiteral("fake-id-")));
    clock.advance(54 * 60 * 1000); // 6 minutes left
    EXPECT_EQ(await(user->idToken()), first);
    EXPECT_EQ(tokenRequests(), 0);

    clock.advance(2 * 60 * 1000); // 4 minutes left
    const QString second = await(user->idToken());
    EXPECT_NE(second, first);
    EXPECT_EQ(await(user->idToken()), second);
    EXPECT_EQ(tokenRequests(), 1);

    // A token the service has expired meanwhile is refreshed once and the call repeated.
    cloud.expireIdTokens();
    await(user->reload());
    EXPECT_EQ(tokenRequests(), 2);

    // Callers asking at the same time share one refresh.
    clock.advance(56 * 60 * 1000);
    QString a, b;
    auto ask = [](std::shared_ptr<AccountUser> u, QString& out) -> QCoro::Task<> { out = co_await u->idToken(); };
    await(awaitBoth(ask(user, a), ask(user, b)));
    EXPECT_EQ(tokenRequests(), 3);
    EXPECT_EQ(a, b);
}

TEST_F(AccountTest, ARefusedRefreshSignsOut)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    auto user = c.user();

    // A refusal that does not end the sign-in keeps the user.
    cloud.force(QStringLiteral("POST"), QStringLiteral("/v1/token"), 400, QStringLiteral("QUOTA_EXCEEDED"), 1);
    EXPECT_THROW(await(user->idToken(true)), AccountError);
    EXPECT_EQ(c.status(), AuthStatus::signedIn);

    cloud.force(QStringLiteral("POST"), QStringLiteral("/v1/token"), 400, QStringLiteral("TOKEN_EXPIRED"), 1);
    try {
        await(user->idToken(true));
        ADD_FAILURE() << "the refresh should fail";
    } catch (const AccountError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("token-expired"));
    }
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_EQ(c.user(), nullptr);
    EXPECT_FALSE(QFile::exists(TokenStore::defaultFilePath()));
}

TEST_F(AccountTest, ADeletedAccountCanNoLongerRefresh)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    auto user = c.user();
    const QString before = await(user->idToken());
    ASSERT_EQ(await(c.deleteAccount()), std::nullopt);
    // The token taken before still opens the database until it expires (the cloud cleanup needs it).
    EXPECT_TRUE(before.startsWith(QStringLiteral("fake-id-")));
    EXPECT_THROW(await(user->idToken(true)), AccountError);
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
}

TEST_F(AccountTest, AKeyHoldingReplaceTouchesNothing)
{
    await(preferences->setString(DefaultFirebaseOptions::kApiKey, QStringLiteral("REPLACE_ME")));
    cloud.clearRequests();
    AuthController& c = startSettled();
    EXPECT_EQ(c.status(), AuthStatus::notConfigured);
    EXPECT_EQ(store->readCount(), 0);
    // notConfigured is final: operations fail without reaching the service.
    EXPECT_TRUE(await(c.signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("secret1"))).has_value());
    EXPECT_EQ(c.status(), AuthStatus::notConfigured);
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(AccountTest, ABackendThatCannotStartLeavesTheAppNotConfigured)
{
    await(preferences->setString(DefaultFirebaseOptions::kProjectId, QString()));
    testing::internal::CaptureStderr();
    AuthController& c = startSettled();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.status(), AuthStatus::notConfigured);
    EXPECT_NE(err.find("[auth] Firebase init failed: no project id"), std::string::npos)
        << err;
    EXPECT_EQ(store->readCount(), 0);
}

TEST_F(AccountTest, AnAccountErrorCarriesNoSecret)
{
    AuthController& c = startSettled();
    cloud.force(QStringLiteral("POST"), QStringLiteral(":signInWithPassword"), 400, QStringLiteral("QUOTA_EXCEEDED"), 1);
    try {
        await(service->signInWithEmailAndPassword(QStringLiteral("a@b.c"), QStringLiteral("secret1")));
        ADD_FAILURE();
    } catch (const AccountError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_FALSE(text.contains(QStringLiteral("secret1")));
        EXPECT_FALSE(text.contains(QStringLiteral("a@b.c")));
        EXPECT_FALSE(text.contains(cloud.apiKey()));
    }
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
}
