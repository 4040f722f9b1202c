/*
 * Checks where a sign-in is kept and that it survives a restart. The first tests drive a
 * TokenStore directly, over a keychain scripted in memory, a file under a temporary home and a
 * manual clock, and look at which of the two places holds the record after each step. Two tests
 * take the session bus check and the byte form of a record by themselves. The last ones run a
 * whole AuthController, some starting it again over the same folders, so that the second start
 * depends on what the first one stored.
 */
#include "account_fixture.h"

#include "core/app_log.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

#include <sys/stat.h>

namespace {

// A keychain in memory whose answers a test decides.
class ScriptedKeychain final : public SecretKeychain
{
public:
    // When false, a read answers failed rather than notFound, and a write leaves the entry as it
    // was and returns false.
    bool works = true;
    bool hang = false; // reads never answer
    std::optional<QByteArray> entry;
    // Counted so that a test can prove a read deleted nothing.
    int erases = 0;

    QCoro::Task<ReadResult> read(QString) override
    {
        if (hang) {
            // The loop lives in the suspended coroutine's own frame, so its destroyed signal
            // cannot come while the read waits for it.
            QEventLoop never; // stands for a keychain that does not answer
            co_await qCoro(&never, &QEventLoop::destroyed);
        }
        if (!works)
            co_return ReadResult{Outcome::failed, {}};
        if (!entry)
            co_return ReadResult{Outcome::notFound, {}};
        co_return ReadResult{Outcome::found, *entry};
    }
    QCoro::Task<bool> write(QString, QByteArray data) override
    {
        if (works)
            entry = data;
        co_return works;
    }
    QCoro::Task<bool> erase(QString) override
    {
        ++erases;
        entry.reset();
        co_return works;
    }
};

StoredAccount sample()
{
    StoredAccount a;
    a.uid = QStringLiteral("u1");
    a.email = QStringLiteral("a@b.c");
    a.emailVerified = true;
    a.providerIds = {QStringLiteral("password")};
    a.refreshToken = QStringLiteral("fake-refresh-1");
    return a;
}

// Gives -1 when the file cannot be examined, so a missing file never passes for 0600. The mask
// keeps the setuid, setgid and sticky bits too, so a match rules those out as well.
int modeOf(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TokenStoreTest : public TempHomeTest
{
protected:
    QString file() const { return TokenStore::defaultFilePath(); }
    // Shared with the store, so a test can change the answers after the store was made.
    std::shared_ptr<ScriptedKeychain> keychain = std::make_shared<ScriptedKeychain>();
    ManualClock clock;
};

TEST_F(TokenStoreTest, AWorkingKeychainKeepsTheRecordAndNoFile)
{
    TokenStore store(keychain, file(), &clock);
    await(store.write(sample()));
    EXPECT_TRUE(keychain->entry.has_value());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(await(store.read()), sample());
    await(store.erase());
    EXPECT_EQ(await(store.read()), std::nullopt);
    EXPECT_EQ(store.lastReadProblem(), QString());
}

TEST_F(TokenStoreTest, AFailingKeychainFallsBackToAnOwnerOnlyFile)
{
    ::umask(0); // the file must not depend on a friendly umask
    keychain->works = false;
    TokenStore store(keychain, file(), &clock);
    await(store.write(sample()));
    ::umask(022);
    ASSERT_TRUE(QFile::exists(file()));
    // With a umask of 0 a file created as 0666 would stay 0666, so 0600 has to come from the store
    // itself.
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(await(store.read()), sample());
    // A second write replaces it, still owner-only.
    StoredAccount changed = sample();
    // A different token tells the second record from the first when it is read back.
    changed.refreshToken = QStringLiteral("fake-refresh-2");
    await(store.write(changed));
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(await(store.read()), changed);
    await(store.erase());
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(TokenStoreTest, TheKeychainTakingOverRemovesTheFileCopy)
{
    keychain->works = false;
    TokenStore store(keychain, file(), &clock);
    await(store.write(sample()));
    ASSERT_TRUE(QFile::exists(file()));
    // The same store is used for both writes, so a keychain that failed once must be tried again
    // on the next write.
    keychain->works = true;
    await(store.write(sample()));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(TokenStoreTest, ARecordLeftInTheFileIsFoundWhenTheKeychainHasNone)
{
    // Without a keychain the store has only the file, which leaves a record there while the
    // scripted keychain stays empty.
    TokenStore fileOnly(nullptr, file(), &clock);
    await(fileOnly.write(sample()));
    TokenStore store(keychain, file(), &clock);
    EXPECT_EQ(await(store.read()), sample());
}

TEST_F(TokenStoreTest, AReadOverFiveSecondsCountsAsNoneAndDeletesNothing)
{
    keychain->entry = sample().toBytes();
    keychain->hang = true;
    TokenStore store(keychain, file(), &clock);
    // The outer optional says whether the read has finished, the inner one whether it found a
    // record.
    std::optional<std::optional<StoredAccount>> result;
    // The coroutine reaches its captures through this lambda object, so it is kept in a named
    // variable that outlives the task.
    auto reading = [&]() -> QCoro::Task<> { result = co_await store.read(); };
    QCoro::Task<> task = reading();
    // The task has run up to its first wait by now. At 4999 ms the read must still be pending, and
    // one more millisecond reaches the limit of 5000.
    clock.advance(4999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    settleUntil([&]() { return result.has_value(); });
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_FALSE(store.lastReadProblem().isEmpty());
    // A slow keychain may still hold a good sign-in, so running out of time must not erase it.
    EXPECT_EQ(keychain->erases, 0);
    EXPECT_TRUE(keychain->entry.has_value());
}

TEST_F(TokenStoreTest, WithoutASessionBusTheFileIsUsed)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The store settles on the file while the variable is missing; the later write happens with
    // the bus address back in place.
    auto store = TokenStore::forThisSystem();
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    EXPECT_EQ(store->filePath(), home.configDir() + QStringLiteral("/melvarra/account.json"));
    await(store->write(sample()));
    EXPECT_EQ(modeOf(file()), 0600);
}

TEST(TokenStoreSessionBus, OnlyAnAddressWhereABusCanBeMayAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Addresses escape their values: the file "the bus" is at ".../the%20bus".
    QFile socketStandIn(dir.filePath(QStringLiteral("the bus")));
    ASSERT_TRUE(socketStandIn.open(QIODevice::WriteOnly));
    const QByteArray there = QFile::encodeName(dir.path()) + "/the%20bus";
    const QByteArray missing = QFile::encodeName(dir.path()) + "/no%20bus";
    // A unix path counts only if something exists there, and one such entry in a list separated by
    // semicolons is enough: missing then there gives true, missing twice gives false. Addresses
    // without a path to look up are given the benefit of the doubt.
    const struct {
        QByteArray address;
        bool mayAnswer;
    } cases[] = {
        {"", false},
        {"unix:path=" + missing, false},
        {"unix:path=" + missing + ",guid=0123", false},
        {"unix:path=" + missing + ";unix:path=" + missing, false},
        {"unix:path=" + there, true},
        {"unix:path=" + missing + ";unix:path=" + there, true},
        {"unix:abstract=/tmp/dbus-x", true},
        {"tcp:host=localhost,port=1", true},
        {"autolaunch:", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenStore::sessionBusMayAnswer(c.address), c.mayAnswer) << c.address.constData();
}

TEST(StoredAccountBytes, OnlyACompleteRecordReadsBack)
{
    EXPECT_EQ(StoredAccount::fromBytes(sample().toBytes()), sample());
    StoredAccount noEmail = sample();
    // The email is optional, while uid and refreshToken must both be present; the number 7 as uid
    // is refused too.
    noEmail.email.reset();
    EXPECT_EQ(StoredAccount::fromBytes(noEmail.toBytes()), noEmail);
    for (const char* bad : {"", "[]", "not json", R"({"uid":"u1"})", R"({"refreshToken":"r"})", R"({"uid":7,"refreshToken":"r"})"})
        EXPECT_EQ(StoredAccount::fromBytes(QByteArray(bad)), std::nullopt) << bad;
}

// The sign-in across restarts, against the fake services.
TEST_F(AccountTest, ANewInstallationOverTheSameFoldersIsSignedInWithoutARequest)
{
    AuthController& first = startSettled();
    ASSERT_EQ(await(first.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&first]() { return first.status() == AuthStatus::signedIn; });
    // Copied out before the next start, to compare the two users by value.
    const QString uid = first.user()->uid();
    EXPECT_EQ(modeOf(TokenStore::defaultFilePath()), 0600);
    // Verified, so the next start has no reason to reload the user.
    cloud.verifyEmail(QStringLiteral("a@b.c"));
    await(first.refreshUser());

    // From here on the count covers the second start alone.
    cloud.clearRequests();
    preferences = std::make_unique<Preferences>();
    AuthController& second = start();
    int events = 0;
    // Stays initializing if no change is ever signalled, which fails the check below. Only the
    // first change is recorded, so a brief signedOut before signedIn would be caught.
    AuthStatus firstSeen = AuthStatus::initializing;
    QObject::connect(&second, &AuthController::changed, [&]() {
        if (++events == 1)
            firstSeen = second.status();
    });
    settleUntil([&second]() { return second.status() != AuthStatus::initializing; });
    EXPECT_EQ(firstSeen, AuthStatus::signedIn);
    ASSERT_TRUE(second.user());
    EXPECT_EQ(second.user()->uid(), uid);
    EXPECT_EQ(second.email(), QStringLiteral("a@b.c"));
    EXPECT_EQ(requestCount(), 0);

    // The kept sign-in works: its first token comes from the refresh token.
    EXPECT_TRUE(await(second.user()->idToken()).startsWith(QStringLiteral("fake-id-")));

    await(second.signOut());
    EXPECT_FALSE(QFile::exists(TokenStore::defaultFilePath()));
    start();
    settleUntil([this]() { return controller->status() != AuthStatus::initializing; });
    EXPECT_EQ(controller->status(), AuthStatus::signedOut);
}

TEST_F(AccountTest, AnUnreadableKeptSignInCountsAsSignedOutAndStays)
{
    // Nothing has been stored yet, so the folder may not exist.
    QDir().mkpath(QFileInfo(TokenStore::defaultFilePath()).absolutePath());
    QFile f(TokenStore::defaultFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ half a record");
    f.close();
    // Capturing has to begin before the controller starts, since the unreadable record is reported
    // during the start.
    testing::internal::CaptureStderr();
    AuthController& c = startSettled();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.status(), AuthStatus::signedOut);
    EXPECT_NE(err.find("[auth] "), std::string::npos);
    EXPECT_TRUE(QFile::exists(TokenStore::defaultFilePath()));
}

TEST_F(AccountTest, NoTokenReachesTheLogThePreferencesOrTheDataFolder)
{
    QDir().mkpath(home.dataDir());
    AppLog::init(home.dataDir());
    testing::internal::CaptureStderr();
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    settleUntil([&c]() { return c.status() == AuthStatus::signedIn; });
    // Forces a fresh token, and the forced 400 below then makes the next refresh fail, so both the
    // success and the error path get a chance to log a token.
    await(c.user()->idToken(true));
    cloud.force(QStringLiteral("POST"), QStringLiteral("/v1/token"), 400, QStringLiteral("TOKEN_EXPIRED"), 1);
    EXPECT_THROW(await(c.user()->idToken(true)), AccountError);
    await(preferences->setBool(QStringLiteral("test.flush"), true));
    AppLog::log(QStringLiteral("test"), QStringLiteral("signed in as a@b.c"));
    const std::string err = testing::internal::GetCapturedStderr();
    AppLog::resetForTest();

    EXPECT_EQ(err.find("fake-id-"), std::string::npos);
    EXPECT_EQ(err.find("fake-refresh-"), std::string::npos);
    QStringList files{preferences->path()};
    // Hidden files and subfolders are searched as well. The token file lies under the config
    // folder and is not part of this search, as it does hold the refresh token.
    QDirIterator it(home.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Guards against passing because the log was never among the files searched.
    bool sawLog = false;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("fake-id-")) << path.toStdString();
        EXPECT_FALSE(bytes.contains("fake-refresh-")) << path.toStdString();
        EXPECT_FALSE(bytes.contains("a@b.c")) << path.toStdString();
        sawLog = sawLog || path.endsWith(QStringLiteral("melvarra.log"));
    }
    EXPECT_TRUE(sawLog);
}

TEST_F(AccountTest, SigningInAsAnotherUserKeepsTheNewOne)
{
    AuthController& c = startSettled();
    ASSERT_EQ(await(c.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"))), std::nullopt);
    ASSERT_EQ(await(c.createAccount(QStringLiteral("b@b.c"), QStringLiteral("secret2"))), std::nullopt);
    // The status is already signedIn from the first account, so the email is what shows that the
    // second one has taken over.
    settleUntil([&c]() { return c.email() == QLatin1String("b@b.c"); });
    const QString uid = c.user()->uid();

    AuthController& again = start();
    settleUntil([&again]() { return again.status() != AuthStatus::initializing; });
    ASSERT_TRUE(again.user());
    EXPECT_EQ(again.user()->uid(), uid);
}
