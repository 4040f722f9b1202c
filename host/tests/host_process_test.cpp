#include "support/virtual_display.h"

#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString kProgram = test_build_tree::qtPath(HOST_TEST_PROGRAM);
const QString kFakeFailing = test_build_tree::qtPath(HOST_TEST_FAKE_FAILING);
const QString kFakeNoEntry = test_build_tree::qtPath(HOST_TEST_FAKE_NO_ENTRY);
// Guards against a hung program; no test depends on how long anything takes.
constexpr int kDeadlineMs = 60000;

struct RunResult {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out, err;
};

// A copy of the program in a fresh folder, with only the data folder a test gives it.
class ProgramCopy
{
public:
    ProgramCopy()
    {
        m_ok = m_dir.isValid() && m_runtimeDir.isValid() && QFile::copy(kProgram, program());
    }
    bool ok() const { return m_ok; }
    // The program finds its folder through the resolved path of its own file.
    QString dir() const { return QFileInfo(m_dir.path()).canonicalFilePath(); }
    QString program() const { return m_dir.filePath(QStringLiteral("melvarra")); }
    QString libraryPath() const { return dir() + QStringLiteral("/data/libapp.so"); }

    bool installLibrary(const QString& from)
    {
        return QDir(dir()).mkpath(QStringLiteral("data")) && QFile::copy(from, libraryPath());
    }
    bool writeLibrary(const QByteArray& bytes)
    {
        QFile file(dir() + QStringLiteral("/data/libapp.so"));
        return QDir(dir()).mkpath(QStringLiteral("data")) && file.open(QIODevice::WriteOnly) &&
               file.write(bytes) == bytes.size();
    }

    RunResult run(const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // As in a desktop session; without it Qt warns on stderr before the program says a word.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
        process.setProcessEnvironment(env);
        process.start(program(), args);
        RunResult r;
        r.finished = process.waitForFinished(kDeadlineMs);
        r.status = process.exitStatus();
        r.exitCode = process.exitCode();
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        if (!r.finished) {
            process.kill();
            process.waitForFinished();
        }
        return r;
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtimeDir;
    bool m_ok = false;
};

TEST(HostProcessTest, ProgramThatCannotStartItsAppSaysWhyAndExitsWith1)
{
    struct Case {
        const char* name;
        std::function<bool(ProgramCopy&)> prepare;
        QString expected; // %1: the library's absolute path
    };
    const std::vector<Case> cases = {
        {"no data folder", [](ProgramCopy&) { return true; },
         QStringLiteral("melvarra: cannot load the application library %1: "
                        "cannot open shared object file: No such file or directory\n")},
        {"a file that is not a library", [](ProgramCopy& p) { return p.writeLibrary("not a library\n"); },
         QStringLiteral("melvarra: cannot load the application library %1: file too short\n")},
        {"a library without the entry", [](ProgramCopy& p) { return p.installLibrary(kFakeNoEntry); },
         QStringLiteral("melvarra: %1 has no entry point melvarra_app_main\n")},
        {"an entry answering 7", [](ProgramCopy& p) { return p.installLibrary(kFakeFailing); },
         QStringLiteral("melvarra: the application failed to start (code 7)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCopy copy;
        ASSERT_TRUE(copy.ok());
        ASSERT_TRUE(c.prepare(copy));
        const RunResult r = copy.run({});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QString(c.expected).replace(QStringLiteral("%1"), copy.libraryPath()));
    }
}

TEST(HostProcessTest, EntryGetsEveryArgumentAfterTheProgramNameAndTheDataFolder)
{
    ProgramCopy copy;
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(copy.installLibrary(kFakeFailing));
    // -reverse is one of Qt's own options: it still reaches the app.
    const RunResult r = copy.run({QStringLiteral("--foo"), QStringLiteral("a b"), QStringLiteral("-reverse")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.out, QStringLiteral("arg:--foo\narg:a b\narg:-reverse\ndata:%1/data\n").arg(copy.dir()));
}

// The real program with the real app library, on an X server of its own: it maps its window
// and ends with 0 when the window is closed the way a window manager closes it.
TEST(HostProcessTest, RealProgramShowsItsWindowAndExitsWith0WhenItIsClosed)
{
    struct Case {
        const char* scaleFactor; // "" for none
        QRect devicePixels;
    };
    const std::vector<Case> cases = {
        {"", QRect(10, 10, 1280, 720)},
        {"1.5", QRect(15, 15, 1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + c.scaleFactor);
        VirtualDisplay display;
        ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        if (*c.scaleFactor)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scaleFactor));
        program.setProcessEnvironment(env);
        program.start(kProgram, {});

        const auto window = display.waitForMappedWindow(program, kDeadlineMs);
        ASSERT_TRUE(window.has_value()) << "no window mapped; stderr: "
                                        << program.readAllStandardError().toStdString();
        EXPECT_EQ(window->title, QStringLiteral("Melvarra"));
        EXPECT_EQ(window->geometry, c.devicePixels);

        ASSERT_TRUE(display.requestClose(window->id));
        ASSERT_TRUE(program.waitForFinished(kDeadlineMs)) << "still running after its window was closed";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

// The start-up benchmark's probe: the program reports the end of its window's first frame and closes
// itself. Whatever covers the window (an opaque page), the window must still see that paint.
TEST(HostProcessTest, WithTheFirstFrameProbeTheProgramReportsItsFirstFrameAndEnds)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("MELVARRA_FIRST_FRAME_PROBE"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForFinished(kDeadlineMs)) << "the probe never saw the first frame";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("first-frame ")));
}

} // namespace
