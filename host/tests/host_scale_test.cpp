#include "host/host.h"

#include "fake_app.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A binary of its own: its main puts the scale factor in place before the application object
// exists.
TEST(HostScaleTest, LogicalGeometryScalesWithTheScreen)
{
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5")) ;
    fakeAppReset();
    Host host;
    ASSERT_EQ(host.start(test_build_tree::qtPath(HOST_TEST_FAKE_APP), {}), 0);
    QWidget* window = host.window();
    EXPECT_EQ(window->geometry(), QRect(10, 10, 1280, 720));

    fakeAppFrameReady();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_DOUBLE_EQ(window->windowHandle()->devicePixelRatio(), 1.5);
    EXPECT_EQ(window->geometry(), QRect(10, 10, 1280, 720));
    // What the window paints covers 1920 × 1080 device pixels.
    EXPECT_EQ(window->grab().size(), QSize(1920, 1080));

    QTimer::singleShot(0, window, [window]() { window->close(); });
    EXPECT_EQ(host.exec(), 0);
}

} // namespace
