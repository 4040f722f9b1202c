#include "core/assets.h"

#include "build_tree.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <ctime>

int main(int argc, char** argv)
{
    // Time tests assume a zone with daylight saving; ctest sets the same.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(test_build_tree::qtPath(MELVARRA_TEST_ASSET_ROOT));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
