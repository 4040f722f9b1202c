// A local stand-in for the hosted account, token and document-database services, for tests.
// Usage: fake_cloud [--api-key KEY] [--project ID] [--port N]. Prints "fake_cloud listening on
// <port>" once it listens on 127.0.0.1 and exits when its standard input closes.
#include "fake_cloud_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString apiKey = QStringLiteral("fake-api-key");
    QString project = QStringLiteral("melvarra");
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--api-key"))
            apiKey = args[i + 1];
        else if (args[i] == QLatin1String("--project"))
            project = args[i + 1];
        else if (args[i] == QLatin1String("--port"))
            port = quint16(args[i + 1].toUInt());
    }

    FakeCloudServer server(apiKey, project);
    const quint16 bound = server.listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        std::fprintf(stderr, "fake_cloud: cannot listen\n");
        return 1;
    }

    // The parent keeps our standard input open; when it ends (even by crashing) we end too.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &app]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });

    std::printf("fake_cloud listening on %u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
