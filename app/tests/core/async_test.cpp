#include "core/assets.h"
#include "core/async.h"
#include "core/uuid.h"

#include "support/await.h"

#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QCoro::Task<> failLater()
{
    co_await runOnWorker([] {});
    throw std::runtime_error("late failure");
}

TEST(Async, FireAndForgetHandsAnEscapingErrorToTheHookAndHooksChain)
{
    QStringList seen;
    setUncaughtErrorHook([&](std::exception_ptr e) { seen << QStringLiteral("first: ") + describeException(e); });
    UncaughtErrorHook first = setUncaughtErrorHook({});
    setUncaughtErrorHook([&, first](std::exception_ptr e) {
        seen << QStringLiteral("second");
        first(e);
    });

    fireAndForget(failLater());
    QDeadlineTimer deadline(30000);
    while (seen.size() < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("second"), QStringLiteral("first: late failure")}));
    setUncaughtErrorHook({});
}

TEST(Async, RunOnWorkerRunsOffTheCallingThreadAndRethrowsUnchanged)
{
    QThread* caller = QThread::currentThread();
    QThread* ranOn = await(runOnWorker([] { return QThread::currentThread(); }));
    EXPECT_NE(ranOn, caller);
    EXPECT_THROW(await(runOnWorker([]() -> int { throw std::out_of_range("x"); })), std::out_of_range);
}

TEST(Uuid, IsVersionFourLowerCaseWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString a = newUuid();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, newUuid());
}

TEST(Assets, AreReadFromTheAssetRootAndNeverOutsideIt)
{
    EXPECT_EQ(readAsset(QStringLiteral("test/hello.txt")), QByteArray("Melvarra assets\n"));
    EXPECT_TRUE(assetPath(QStringLiteral("../secret")).isEmpty());
    EXPECT_TRUE(assetPath(QStringLiteral("/etc/passwd")).isEmpty());
    EXPECT_THROW(readAsset(QStringLiteral("test/missing.txt")), std::runtime_error);
    EXPECT_THROW(readAsset(QStringLiteral("a/../../x")), std::runtime_error);
}

} // namespace
