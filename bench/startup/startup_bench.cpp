// Time to the first painted frame of the program against a bare Qt window, under one virtual
// display this benchmark starts: a fresh home with an empty library, and one whose notes.json
// holds the stores benchmark's 10,000 songs (which must not delay the first frame). Median of 11
// alternating runs per case; the last line is "startup: ratio R (goal 1.25)" with the worse ratio.
#include "../song_generator.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 11;

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A fresh home, with notesFile as its notes.json when given.
std::unique_ptr<QTemporaryDir> makeHome(const QString& notesFile)
{
    auto home = std::make_unique<QTemporaryDir>();
    if (!notesFile.isEmpty()) {
        const QString data = home->path() + QStringLiteral("/Documents/melvarra");
        QDir().mkpath(data);
        QFile::copy(notesFile, data + QStringLiteral("/notes.json"));
    }
    return home;
}

// One run on home; the first-frame time in ms.
std::optional<double> firstFrame(const QString& program, const QString& display, const QTemporaryDir& home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProgram(program);
    const qint64 t0 = monotonicNanoseconds();
    env.insert(QStringLiteral("MELVARRA_FIRST_FRAME_PROBE"), QString::number(t0));
    process.setProcessEnvironment(env);
    process.start();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "startup: %s did not close its window within 60 s\n", qPrintable(program));
        return std::nullopt;
    }
    static const QRegularExpression line(QStringLiteral("^first-frame ([0-9.]+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(process.readAllStandardError()));
    if (!match.hasMatch()) {
        std::fprintf(stderr, "startup: %s printed no first-frame line\n", qPrintable(program));
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1400x900x24")});
    xvfb.start();
    if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "startup: Xvfb did not start\n");
        return 1;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());

    QTemporaryDir work;
    const QString bigNotes = work.path() + QStringLiteral("/notes.json");
    benchsongs::writeNotesFile(bigNotes, 10000);

    struct Case {
        const char* label;
        QString notes;
    };
    const Case cases[] = {{"fresh home", QString()}, {"10,000 songs", bigNotes}};
    double worst = 0;
    for (const Case& c : cases) {
        // Every home is made before the first run: copying 30 MB just before a start kept the
        // processor busy into the start, which sped the short bare window up far more than the program.
        std::vector<std::unique_ptr<QTemporaryDir>> homes;
        for (int i = 0; i < 2 * kRuns; ++i)
            homes.push_back(makeHome(c.notes));
        std::vector<double> program, bare;
        for (int i = 0; i < kRuns; ++i) {
            // Alternating which goes first evens out warm caches.
            for (int k = 0; k < 2; ++k) {
                const bool programTurn = (i + k) % 2 == 0;
                const std::optional<double> ms = firstFrame(
                    programTurn ? test_build_tree::qtPath(MELVARRA_PROGRAM) : QStringLiteral(BARE_WINDOW_PROGRAM), display,
                    *homes[std::size_t(2 * i + k)]);
                if (!ms)
                    return 1;
                (programTurn ? program : bare).push_back(*ms);
            }
        }
        const double p = median(program);
        const double b = median(bare);
        const double ratio = p / b;
        worst = std::max(worst, ratio);
        std::printf("startup (%s): melvarra %.0f ms, bare window %.0f ms, ratio %.2f\n", c.label, p, b, ratio);
        std::fflush(stdout);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    std::printf("startup: ratio %.2f (goal 1.25)\n", worst);
    return 0;
}
