/*
 * Checks how the host starts an application library, shows its window, passes arguments and
 * messages, and ends its loop. Most tests start a Host on the fake library, drive it through the
 * fakeApp functions and turn the event loop by hand or through exec; one test uses the real app.
 * What the host puts off to a later loop turn shows only after events are processed, so the order
 * of checks and turns matters. The fake's state and the error hook outlive a single Host and are
 * therefore cleared around each test.
 */
#include "host/host.h"

#include "fake_app.h"

#include "channel/messenger_abi_bridge.h"
#include "channel/method_codec.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The host has to load the very file these tests are linked with. A second copy would keep its own
// state, and the fakeApp functions would go on reporting no calls.
const QString kFakeApp = test_build_tree::qtPath(HOST_TEST_FAKE_APP);
const QString kFakeNoEntry = test_build_tree::qtPath(HOST_TEST_FAKE_NO_ENTRY);
const QString kRealApp = test_build_tree::qtPath(HOST_TEST_REAL_APP);
const QRect kLogicalGeometry(10, 10, 1280, 720);

// Runs fn the given number of loop turns from now.
void afterTurns(int turns, QObject* context, std::function<void()> fn)
{
    // A zero timer fires on a later loop turn, and each firing starts the next one until a single
    // turn is left. With 3, the first two firings start a new timer and the third runs fn. If
    // context is destroyed on the way, the chain stops and fn does not run.
    QTimer::singleShot(0, context, [turns, context, fn]() {
        if (turns <= 1)
            fn();
        else
            afterTurns(turns - 1, context, fn);
    });
}

bool anyTopLevelVisible()
{
    // Looks at every top-level widget in the process, so it also finds a window the host no longer
    // reports through window().
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

class HostTest : public ::testing::Test
{
protected:
    // The fake's state lasts as long as the process, so calls and errors of an earlier test would
    // otherwise be counted here.
    void SetUp() override { fakeAppReset(); }
    // The hook is set through a static function, not on a Host, so it is cleared here rather than
    // left for the next test.
    void TearDown() override { HostApplication::setErrorHook(nullptr); }
};

TEST_F(HostTest, WindowIsTitledPlacedAndShownOnlyTheTurnAfterTheFirstFrame)
{
    Host host;
    ASSERT_EQ(host.start(kFakeApp, {}), 0);
    QWidget* window = host.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Melvarra"));
    EXPECT_EQ(window->geometry(), kLogicalGeometry);
    EXPECT_EQ(fakeAppLastCall().contentParent, window);

    // Gives a show queued by start the chance to happen, so that the check below can catch it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()) << "shown before the app's first frame";

    fakeAppFrameReady();
    EXPECT_FALSE(window->isVisible()) << "shown within the frameReady call";
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), kLogicalGeometry);

    // exec blocks until the window closes, so the close is queued beforehand to run inside the
    // loop.
    QTimer::singleShot(0, window, [window]() { window->close(); });
    EXPECT_EQ(host.exec(), 0);
    EXPECT_EQ(host.window(), nullptr) << "a closed window is destroyed with the app's content";
}

TEST_F(HostTest, ClosingTheMainWindowIsWhatEndsTheLoop)
{
    Host host;
    ASSERT_EQ(host.start(kFakeApp, {}), 0);
    QWidget* window = host.window();
    QWidget other;
    other.show();

    // While the main window still waits for its first frame, the app's only visible window
    // closes: the loop must go on. A quit would come as an event on the next turn, so the
    // check runs two turns later.
    bool stillRunning = false;
    // These timers fire only once exec runs. The main window is still hidden when other closes,
    // which makes other the last visible window at that moment.
    QTimer::singleShot(0, &other, [&other]() { other.close(); });
    QTimer::singleShot(0, window, []() { fakeAppFrameReady(); });
    afterTurns(3, window, [&]() {
        stillRunning = true;
        other.show();
        // Another window left open does not keep the program alive.
        window->close();
    });
    EXPECT_EQ(host.exec(), 0);
    EXPECT_TRUE(stillRunning);
}

TEST_F(HostTest, EntryGetsTheContextAndTheArgumentsAfterTheProgramName)
{
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        QStringList expected;
    };
    // Text that cannot be decoded becomes an empty argument instead of being dropped, so later
    // ones keep their positions: ok, a lone \xc3 and z still give three. The literal for Grüße is
    // split before its e because a hex escape takes in every hex digit that follows, and \x9fe
    // would be one escape.
    const std::vector<Case> cases = {
        {"an option and a text holding a space", {"melvarra", "--foo", "a b"}, {"--foo", "a b"}},
        {"no arguments", {"melvarra"}, {}},
        {"non-ASCII text", {"melvarra", "Gr\xc3\xbc\xc3\x9f" "e"}, {QStringLiteral("Grüße")}},
        {"bytes that are not UTF-8", {"melvarra", "\xff\xfe"}, {""}},
        {"a cut-off sequence between good ones", {"melvarra", "ok", "\xc3", "z"}, {"ok", "", "z"}},
        {"an encoded surrogate", {"melvarra", "\xed\xa0\x80"}, {""}},
    };
    // A relative path is loaded by its absolute form, and the data folder is reported so.
    const QString relativeLibrary = QDir::current().relativeFilePath(kFakeApp);
    // With an absolute path the data folder check below would pass without the host having
    // resolved anything.
    ASSERT_TRUE(QFileInfo(relativeLibrary).isRelative());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector has no closing null pointer as main's argv has, so the count alone marks
        // where the arguments end.
        const QStringList args = Host::argumentsFrom(int(c.argv.size()), const_cast<char**>(c.argv.data()));
        EXPECT_EQ(args, c.expected);

        // SetUp runs once for the whole table; without a reset here the second case would count
        // two calls.
        fakeAppReset();
        Host host;
        ASSERT_EQ(host.start(relativeLibrary, args), 0);
        ASSERT_EQ(fakeAppCallCount(), 1);
        const FakeAppCall call = fakeAppLastCall();
        EXPECT_EQ(call.version, MELVARRA_HOST_CONTEXT_VERSION);
        EXPECT_EQ(call.dataDir, QFileInfo(kFakeApp).absolutePath());
        EXPECT_EQ(call.contentParent, host.window());
        // The entry receives bytes, not QStrings, so the comparison is made in UTF-8: Grüße is
        // five characters but seven bytes.
        std::vector<QByteArray> expectedBytes;
        for (const QString& text : c.expected)
            expectedBytes.push_back(text.toUtf8());
        EXPECT_EQ(call.args, expectedBytes);
    }
}

// The app's library gets the messenger in its context; a call made through it reaches the
// host's encoder channel and its answer comes back across the library boundary.
TEST_F(HostTest, ContextCarriesTheMessengerOfTheEncoderChannel)
{
    Host host;
    ASSERT_EQ(host.start(kFakeApp, {}), 0);
    const MelvarraMessenger* abi = fakeAppLastCall().messenger;
    ASSERT_NE(abi, nullptr);
    AbiMessenger app(*abi);

    // Leaving out dst gets the call refused for its arguments, so the round trip is tested without
    // encoding any audio.
    const StandardValue noDst(StandardValue::Map{{StandardValue::text(QStringLiteral("src")), StandardValue::text(QStringLiteral("/a.wav"))}});
    QFuture<QByteArray> pending = app.send(QStringLiteral("melvarra/audio_encoder"), encodeMethodCall(QStringLiteral("wavToM4a"), noDst));
    // The answer arrives while the loop runs, so waiting has to process events. There is no
    // deadline: without an answer the test would hang here.
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const MethodReply reply = decodeEnvelope(pending.result());
    EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
    EXPECT_EQ(reply.code, QStringLiteral("args"));
    EXPECT_EQ(reply.message, QStringLiteral("src and dst paths are required"));
}

TEST_F(HostTest, FailedStartShowsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QString library;
        int entryResult;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"missing library", dir.filePath(QStringLiteral("data/libapp.so")), 0, 0},
        {"library without the entry", kFakeNoEntry, 0, 0},
        // The entry asks for the window first and fails afterwards.
        {"entry answering 7", kFakeApp, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake asks for its first frame inside the entry. Only the case with result 7 gets
        // that far; in the other two the entry is never reached and the count stays 0.
        fakeAppReset(c.entryResult, true);
        Host host;
        // The host answers 1 for every kind of failure and does not pass on the entry's own 7.
        EXPECT_EQ(host.start(c.library, {}), 1);
        EXPECT_EQ(fakeAppCallCount(), c.expectedCalls);
        EXPECT_EQ(host.window(), nullptr);
        // A show queued by the frame request would take effect on this turn, after start has
        // already failed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(anyTopLevelVisible());
    }
}

TEST_F(HostTest, ExceptionFromAnAppEventHandlerReachesTheAppsHookAndTheLoopGoesOn)
{
    Host host;
    ASSERT_EQ(host.start(kFakeApp, {}), 0);
    QWidget* window = host.window();
    fakeAppFrameReady();
    // Both events go to the same widget and are delivered in posting order, so the plain one is
    // handled only if the loop survives the exception.
    fakeAppPostThrowingEvent("the chord chart broke");
    fakeAppPostEvent();
    QTimer::singleShot(0, window, [window]() { window->close(); });

    EXPECT_EQ(host.exec(), 0);
    EXPECT_EQ(fakeAppReportedErrors(), QStringList{QStringLiteral("the chord chart broke")});
    EXPECT_EQ(fakeAppHandledEvents(), 1) << "events after the failing one were still delivered";
}

TEST_F(HostTest, RealAppFillsTheWindowAndShowsItAfterItsFirstFrame)
{
    Host host;
    ASSERT_EQ(host.start(kRealApp, {QStringLiteral("--foo")}), 0);
    QWidget* window = host.window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    // Found by object name, so the real app's content widget has to keep this name.
    auto* content = window->findChild<QWidget*>(QStringLiteral("appContent"));
    ASSERT_NE(content, nullptr);

    // The real app reaches its first frame in its own time, so up to ten turns are allowed instead
    // of a fixed one.
    for (int turn = 0; turn < 10 && !window->isVisible(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(content->geometry(), window->rect());
    // The smallest window the pages are laid out for: it does not shrink below it.
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    // Both sides are below the minimum, so Qt raises 640 to 800 and 480 to 600.
    window->resize(640, 480);
    EXPECT_EQ(window->size(), QSize(800, 600));

    QTimer::singleShot(0, window, [window]() { window->close(); });
    EXPECT_EQ(host.exec(), 0);
}

} // namespace
