// The diagnostics log against the plainest file logging: 100,000 AppLog::log lines that hold a
// home path and the host name (so every line is scrubbed) versus a loop of fprintf + fflush of
// the same lines into a file of the same folder, each the median of five runs. The log's console
// echo goes to /dev/null meanwhile, as a terminal would measure the terminal.

#include "core/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kRuns = 5;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "log bench: no temporary folder\n");
        return 1;
    }
    // A home of "/" is never scrubbed; give the run one that is.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || home == QLatin1String("/")) {
        home = dir.path();
        qputenv("HOME", QFile::encodeName(home));
    }
    qunsetenv("USERPROFILE");
    const QString host = QSysInfo::machineHostName().isEmpty() ? QStringLiteral("this-host") : QSysInfo::machineHostName();

    std::vector<QString> lines;
    std::vector<QByteArray> raw;
    lines.reserve(kLines);
    raw.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(QStringLiteral("saved %1/Music/Demos/take_%2.wav on %3 after %4 ms")
                            .arg(home)
                            .arg(i)
                            .arg(host)
                            .arg(i % 997));
        raw.push_back(lines.back().toUtf8());
    }

    const QString data = dir.path() + QStringLiteral("/data");
    const QString logs = data + QStringLiteral("/logs");
    const QByteArray reference = QFile::encodeName(logs + QStringLiteral("/reference.log"));

    std::fflush(stderr);
    const int console = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);

    std::vector<double> ours, plain;
    for (int run = 0; run <= kRuns; ++run) { // run 0 warms up
        AppLog::resetForTest();
        QDir(data).removeRecursively();
        AppLog::init(data);
        if (!AppLog::logPath())
            break;
        auto start = std::chrono::steady_clock::now();
        for (const QString& line : lines)
            AppLog::log(QStringLiteral("bench"), line);
        const double oursMs = msSince(start);

        FILE* f = std::fopen(reference.constData(), "a");
        if (!f)
            break;
        start = std::chrono::steady_clock::now();
        for (const QByteArray& line : raw) {
            std::fprintf(f, "%s\n", line.constData());
            std::fflush(f);
        }
        const double plainMs = msSince(start);
        std::fclose(f);
        if (run > 0) {
            ours.push_back(oursMs);
            plain.push_back(plainMs);
        }
    }

    ::dup2(console, STDERR_FILENO);
    ::close(console);
    ::close(devNull);

    if (ours.size() != static_cast<size_t>(kRuns)) {
        std::fprintf(stderr, "log bench: the log or the reference file could not be opened in %s\n", qPrintable(logs));
        return 1;
    }
    // The scrubbed file must not hold the home folder or the host name.
    QFile written(logs + QStringLiteral("/melvarra.log"));
    written.open(QIODevice::ReadOnly);
    const QByteArray text = written.readAll();
    if (text.count('\n') != kLines + 1 || text.contains(home.toUtf8() + "/Music") || text.contains(host.toUtf8())) {
        std::fprintf(stderr, "log bench: the log file does not hold the scrubbed lines\n");
        return 1;
    }
    const double o = median(ours), p = median(plain);
    const double ratio = o / p;
    std::printf("%d lines: melvarra %.0f ms, fprintf+fflush %.0f ms, ratio %.2f\n", kLines, o, p, ratio);
    std::printf("log: ratio %.2f (goal 2.0)\n", ratio);
    return 0;
}
