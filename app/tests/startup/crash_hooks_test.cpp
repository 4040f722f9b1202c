// The crash hooks on top of the log's: uncaught asynchronous errors and toolkit errors.
#include "app/crash_hooks.h"
#include "core/app_log.h"
#include "core/async.h"
#include "startup_fixture.h"

#include <QtGlobal>

#include <stdexcept>

namespace {

class CrashHooksTest : public TempHomeTest
{
protected:
    CrashHooksTest()
    {
        // The log is opened before the hooks go in and the count is taken last, so whatever these
        // two calls write themselves stays out of newLines().
        AppLog::init(home.dataDir());
        installCrashHooks();
        before = logLines().size();
    }
    ~CrashHooksTest() override { AppLog::resetForTest(); }

    // The lines written since the hooks were installed, without their time stamps.
    QStringList newLines() const
    {
        QStringList out;
        const QStringList lines = logLines();
        // section(' ', 1) cuts everything up to the first space, which works because the time
        // stamp holds no space; the tests can then compare whole lines.
        for (qsizetype i = before; i < lines.size(); ++i)
            out << lines[i].section(QLatin1Char(' '), 1);
        return out;
    }

    qsizetype before = 0;
};

QCoro::Task<> failing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Control does not get here, but the co_return makes this function a coroutine, so the
    // exception is kept in the returned task instead of leaving the call itself.
    co_return;
}

TEST_F(CrashHooksTest, AnUncaughtErrorIsExactlyOneCrashLine)
{
    fireAndForget(failing(std::make_exception_ptr(std::runtime_error("boom"))));
    EXPECT_EQ(newLines(), QStringList{QStringLiteral("[crash] uncaught: boom")});
    // A thrown int has no what(), so the line falls back to a fixed text.
    fireAndForget(failing(std::make_exception_ptr(42)));
    EXPECT_EQ(newLines().last(), QStringLiteral("[crash] uncaught: unknown error"));
    EXPECT_EQ(newLines().size(), 2);
}

TEST_F(CrashHooksTest, ACriticalMessageKeepsTheLogLinesThenAddsTheCrashLine)
{
    qCritical("bad layout");
    const QStringList lines = newLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("[viewkit] ERROR: bad layout"));
    EXPECT_EQ(lines.last(), QStringLiteral("[crash] viewkit: bad layout"));
    // Further log lines may stand between the first and the last; with three lines, only index 1
    // is checked here.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QLatin1String("[viewkit] "))) << lines[i].toStdString();
}

TEST_F(CrashHooksTest, AnEventHandlerErrorFromTheHostIsAToolkitError)
{
    reportToolkitError("handler threw");
    EXPECT_EQ(newLines(),
        (QStringList{QStringLiteral("[viewkit] ERROR: handler threw"), QStringLiteral("[crash] viewkit: handler threw")}));
}

TEST_F(CrashHooksTest, InstallingTwiceDoesNotDoubleTheLines)
{
    // The fixture's constructor has installed the hooks already, so this is the second call.
    installCrashHooks();
    qCritical("again");
    EXPECT_EQ(newLines().filter(QStringLiteral("[crash]")).size(), 1);
}

} // namespace
