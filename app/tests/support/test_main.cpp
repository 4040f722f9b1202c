#include "core/assets.h"
#include "core/net/qt_http_transport.h"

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
    // In the test binaries the transport is linked in; the program opens it as a module.
    HttpClient::setTransport([]() -> HttpTransport& {
        static QtHttpTransport transport;
        return transport;
    });
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
