#include "host/host.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

// The host's tests run under the host's own application class (its notify is under test).
// Defining main here keeps the shared test main out of these binaries.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scaling comes only from what a test entry sets, not from the developer's desktop.
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI"})
        qunsetenv(name);
#ifdef HOST_TEST_SCALE_FACTOR
    // Read once when the application object is made, so it is set here rather than by a test.
    qputenv("QT_SCALE_FACTOR", HOST_TEST_SCALE_FACTOR);
#else
    qunsetenv("QT_SCALE_FACTOR");
#endif
    // The real app and the real program write their log and folders under HOME: never the
    // developer's own. Child processes inherit this environment.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/.cache")));
    HostApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
