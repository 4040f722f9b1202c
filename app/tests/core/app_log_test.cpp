#include "core/app_log.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

std::string str(const QString& s) { return s.toStdString(); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

LocalDateTime at(int y, int mo, int d, int h, int mi, int s, int us = 0)
{
    return *LocalDateTime::fromFields({y, mo, d, h, mi, s, us});
}

// Sends fd 2 into a file for the object's life, to see what reached the console.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
        ::dup2(m_fd, STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        return QString::fromUtf8(readFile(m_path));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_fd);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
    int m_fd = -1;
};

class AppLogTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        AppLog::resetForTest();
        AppLog::setClock(&clock);
        AppLog::setScrubIdentityForTest(QStringLiteral("/home/stage"), QStringLiteral("STUDIO-PC"));
    }
    void TearDown() override { AppLog::resetForTest(); }

    QString dataDir() const { return home.dataDir(); }
    QString logFile() const { return dataDir() + QStringLiteral("/logs/melvarra.log"); }
    QString oldLogFile() const { return dataDir() + QStringLiteral("/logs/melvarra.old.log"); }
    QStringList lines() const
    {
        return QString::fromUtf8(readFile(logFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The lines after the start line, without their time stamps.
    QStringList bodies() const
    {
        QStringList out;
        const QStringList all = lines();
        for (qsizetype i = 1; i < all.size(); ++i)
            out << all[i].mid(all[i].indexOf(QLatin1Char(' ')) + 1);
        return out;
    }

    ManualClock clock{at(2026, 3, 5, 10, 20, 30)};
};

TEST_F(AppLogTest, ScrubsUserFoldersHomeHostAndTokens)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(saved C:\Users\Stage User\Documents\x.wav)", R"(saved ~\Documents\x.wav)"},
        {R"(d:\users\guest)", "~"},
        {R"(D:\USERS\guest\a and c:\Users\bo/b)", R"(~\a and ~/b)"},
        {"/home/stage/Music/a.wav", "~/Music/a.wav"},
        {"/home/stagehand", "~hand"}, // exact text, as the home folder is matched
        {"STUDIO-PC is offline", "this-device is offline"},
        {"studio-pc is offline", "studio-pc is offline"},
        {"Authorization: Bearer eyJhbGci.OiJIUz-I1_NiJ9=", "Authorization: Bearer <redacted>"},
        {R"({"h":"bearer abc123","n":1})", R"({"h":"Bearer <redacted>","n":1})"},
        {"nothing to hide", "nothing to hide"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(AppLog::scrub(QString::fromUtf8(c.in))), c.out) << c.in;
}

TEST_F(AppLogTest, AHomeOfRootOrNothingIsNotReplaced)
{
    for (const char* homeDir : {"/", ""}) {
        AppLog::setScrubIdentityForTest(QString::fromUtf8(homeDir), QString());
        EXPECT_EQ(str(AppLog::scrub(QStringLiteral("/tmp/a/b.wav"))), "/tmp/a/b.wav") << homeDir;
    }
}

TEST_F(AppLogTest, RollsOverOnlyAbove256KiB)
{
    struct Case {
        qsizetype size;
        bool rolled;
    };
    for (const Case c : {Case{262144, false}, Case{262145, true}}) {
        AppLog::resetForTest();
        QDir(dataDir()).removeRecursively();
        writeFile(logFile(), QByteArray(c.size, 'x'));
        writeFile(oldLogFile(), QByteArrayLiteral("older\n"));
        AppLog::init(dataDir());
        if (c.rolled) {
            EXPECT_EQ(QFileInfo(oldLogFile()).size(), c.size);
            EXPECT_EQ(lines().size(), 1) << "the new log holds the start line only";
        } else {
            EXPECT_EQ(readFile(oldLogFile()), QByteArrayLiteral("older\n"));
            EXPECT_GT(QFileInfo(logFile()).size(), c.size) << "appended, not truncated";
        }
    }
}

TEST_F(AppLogTest, StartLineAndLineTimesHaveSixFractionDigits)
{
    clock.setNow(at(2026, 3, 5, 10, 20, 30, 7));
    AppLog::init(dataDir());
    clock.setNow(at(2026, 3, 5, 10, 20, 31));
    AppLog::log(QStringLiteral("demo"), QStringLiteral("hello"));

    const QStringList all = lines();
    ASSERT_EQ(all.size(), 2);
    const QRegularExpression start(QStringLiteral(
        R"(^2026-03-05T10:20:30\.000007 \[app\] ── session start ── v1\.2\.3 \(57\) · built \d{4}-\d\d-\d\d \d\d:\d\d · linux · (.+)$)"));
    const auto m = start.match(all[0]);
    ASSERT_TRUE(m.hasMatch()) << str(all[0]);
    EXPECT_EQ(str(m.captured(1)), str(AppLog::osVersionLabel()));
    EXPECT_EQ(str(all[1]), "2026-03-05T10:20:31.000000 [demo] hello");
}

TEST_F(AppLogTest, EveryLineIsEchoedToTheConsole)
{
    StderrCapture console(home.path() + QStringLiteral("/stderr.txt"));
    AppLog::init(dataDir());
    AppLog::log(QStringLiteral("demo"), QStringLiteral("on /home/stage/x"));
    EXPECT_TRUE(console.text().contains(QStringLiteral("[demo] on ~/x")));
}

TEST_F(AppLogTest, DebugMessagesGoToTheFileAloneAndWarningsStillReachTheConsole)
{
    StderrCapture console(home.path() + QStringLiteral("/stderr.txt"));
    AppLog::init(dataDir());
    QMessageLogger("tuner_service.cpp", 204, "void TunerService::onData()").debug("[tuner] 440.0Hz peak=0.500 clarity=1.00");
    QMessageLogger("view.cpp", 7, "void View::paint()").warning("a warning to find");
    const QString shown = console.text();
    EXPECT_FALSE(shown.contains(QStringLiteral("440.0Hz"))) << str(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("a warning to find"))) << str(shown);
    EXPECT_EQ(bodies(), QStringList{QStringLiteral("[debug] [tuner] 440.0Hz peak=0.500 clarity=1.00")});
}

TEST_F(AppLogTest, AnUnwritableLogsFolderLeavesTheConsoleOnly)
{
    writeFile(dataDir() + QStringLiteral("/logs"), QByteArrayLiteral("a file, not a folder"));
    StderrCapture console(home.path() + QStringLiteral("/stderr.txt"));
    AppLog::init(dataDir());
    AppLog::log(QStringLiteral("demo"), QStringLiteral("still shown"));
    AppLog::error(QStringLiteral("demo"), QStringLiteral("and this"));
    const QString text = console.text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[log] init failed: "))) << str(text);
    EXPECT_TRUE(text.contains(QStringLiteral("[demo] still shown")));
    EXPECT_EQ(str(await(AppLog::tail())), "(log not initialised)");
}

TEST_F(AppLogTest, RemembersAtMostOneErrorPerTenSeconds)
{
    InMemoryPreferences prefs;
    AppLog::init(dataDir());
    AppLog::error(QStringLiteral("demo"), QStringLiteral("before the preferences"));
    AppLog::setPreferences(&prefs);
    EXPECT_FALSE(prefs.contains(QStringLiteral("log.lastError")));

    clock.setNow(at(2026, 3, 5, 11, 0, 0));
    AppLog::error(QStringLiteral("cloud"), QStringLiteral("first at /home/stage"));
    clock.advance(3000);
    AppLog::error(QStringLiteral("cloud"), QStringLiteral("second"));
    EXPECT_EQ(str(*await(AppLog::lastErrorSummary())), "2026-03-05T11:00 [cloud] first at ~");
    clock.advance(6999);
    AppLog::error(QStringLiteral("cloud"), QStringLiteral("third, 9.999 s after the first"));
    EXPECT_EQ(str(*prefs.getString(QStringLiteral("log.lastError"))), "2026-03-05T11:00 [cloud] first at ~");
    clock.setNow(at(2026, 3, 5, 11, 0, 10));
    AppLog::error(QStringLiteral("cloud"), QStringLiteral("fourth"));
    EXPECT_EQ(str(*prefs.getString(QStringLiteral("log.lastError"))), "2026-03-05T11:00 [cloud] fourth");

    const QStringList b = bodies();
    EXPECT_EQ(b.filter(QStringLiteral("[cloud] ERROR: ")).size(), 4) << "every error is in the file";
    AppLog::setPreferences(nullptr);
    EXPECT_FALSE(await(AppLog::lastErrorSummary()).has_value());
}

TEST_F(AppLogTest, ALongErrorIsStoredCutTo220Characters)
{
    InMemoryPreferences prefs;
    AppLog::setPreferences(&prefs);
    const QString message = QString(500, QLatin1Char('m'));
    AppLog::error(QStringLiteral("demo"), message);
    const QString stored = *prefs.getString(QStringLiteral("log.lastError"));
    EXPECT_EQ(str(stored), str(QStringLiteral("2026-03-05T10:20 ") + (QStringLiteral("[demo] ") + message).left(220)));
    EXPECT_EQ(stored.size(), 17 + 220);
}

TEST_F(AppLogTest, AStackAddsOneLineOfItsFirstSixLines)
{
    AppLog::init(dataDir());
    QStringList stack;
    for (int i = 1; i <= 20; ++i)
        stack << QStringLiteral("#%1 frame").arg(i);
    AppLog::error(QStringLiteral("demo"), QStringLiteral("with stack"), stack.join(QLatin1Char('\n')));
    AppLog::error(QStringLiteral("demo"), QStringLiteral("no stack"), QString());
    EXPECT_EQ(bodies(), (QStringList{QStringLiteral("[demo] ERROR: with stack"),
                                     QStringLiteral("[demo] #1 frame | #2 frame | #3 frame | #4 frame | #5 frame | #6 frame"),
                                     QStringLiteral("[demo] ERROR: no stack")}));
}

TEST_F(AppLogTest, TailAnswersTheEndOfTheFile)
{
    EXPECT_EQ(str(await(AppLog::tail())), "(log not initialised)");

    QString big;
    for (int i = 0; big.size() < 10000; ++i)
        big += QStringLiteral("line %1 ü\n").arg(i);
    big.truncate(10000);
    writeFile(logFile(), big.toUtf8());
    AppLog::init(dataDir());
    const QString whole = QString::fromUtf8(readFile(logFile()));
    const QString tail = await(AppLog::tail());
    EXPECT_EQ(tail.size(), 4000);
    EXPECT_EQ(str(tail), str(whole.right(4000)));
    EXPECT_EQ(await(AppLog::tail(100000)).size(), whole.size());

    AppLog::resetForTest();
    AppLog::init(home.path() + QStringLiteral("/other"));
    AppLog::log(QStringLiteral("demo"), QString(60, QLatin1Char('x')));
    const QString small = QString::fromUtf8(readFile(home.path() + QStringLiteral("/other/logs/melvarra.log")));
    EXPECT_LT(small.size(), 4000);
    EXPECT_EQ(str(await(AppLog::tail())), str(small));

    QFile::remove(home.path() + QStringLiteral("/other/logs/melvarra.log"));
    EXPECT_TRUE(await(AppLog::tail()).startsWith(QStringLiteral("(could not read log: ")));
}

TEST_F(AppLogTest, HooksLogCriticalMessagesAndUncaughtErrors)
{
    AppLog::init(dataDir());
    QMessageLogger("view.cpp", 42, "void View::paint()").critical("paint failed in /home/stage");
    QMessageLogger("view.cpp", 43, "void View::paint()").warning("only a warning");
    QMessageLogger(nullptr, 0, nullptr).critical("no context");
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("lost task");
        co_return;
    };
    fireAndForget(failing());

    EXPECT_EQ(bodies(), (QStringList{QStringLiteral("[viewkit] ERROR: paint failed in ~"),
                                     QStringLiteral("[viewkit] ctx: void View::paint() (view.cpp:42)"),
                                     QStringLiteral("[viewkit] ERROR: no context"),
                                     QStringLiteral("[platform] ERROR: lost task")}));

    // The hooks are chained, not replaced: the previous uncaught-error hook still runs.
    AppLog::resetForTest();
    int previousCalls = 0;
    const UncaughtErrorHook original = setUncaughtErrorHook([&](std::exception_ptr) { ++previousCalls; });
    AppLog::init(home.path() + QStringLiteral("/second"));
    reportUncaughtError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(previousCalls, 1);
    AppLog::resetForTest();
    setUncaughtErrorHook(original);
}

TEST(AppLogLabels, WindowsElevenFromBuildNumber)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Windows 10 Version 2009 (Build 22631)", "Windows 11 Version 2009 (Build 22631)"},
        {"Windows 10 (Build 22000)", "Windows 11 (Build 22000)"},
        {"Windows 10 Version 22H2 (Build 19045)", "Windows 10 Version 22H2 (Build 19045)"},
        {"Windows 10 Pro", "Windows 10 Pro"},
        {"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(AppLog::osVersionLabelFrom(QString::fromUtf8(c.in))), c.out) << c.in;
}

TEST(AppLogLabels, BuildStampNamesTheProgramFilesTime)
{
    const QString expected =
        QStringLiteral("v1.2.3 (57) · built ") +
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(str(AppLog::buildStampLabel()), str(expected));
}

} // namespace
