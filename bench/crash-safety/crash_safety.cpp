// The stores under 1,000 kills: the crash driver is killed at seeded random moments of its saves and
// restarted on the same folder; after each kill every store must read and every acknowledged save
// must be there. The ratio is the number of failures: acknowledged saves lost, store files that did
// not read, and runs in which the writer failed by itself.

#include "reliability/crash_harness.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir dir;
    const CrashRunReport report = runCrashKills({
        .driver = test_build_tree::qtPath(MELVARRA_CRASH_DRIVER),
        .dataFolder = dir.path() + QStringLiteral("/data"),
        .kills = kills,
        .seed = 1'000,
        .progress =
            [](const CrashRunReport& r) {
                if (r.kills % 100 == 0)
                    std::printf("%d kills: %d saves acknowledged, %d failures\n", r.kills, r.acknowledged,
                                r.failures());
                std::fflush(stdout);
            },
    });
    for (const QString& problem : report.problems)
        std::printf("%s\n", qPrintable(problem));
    std::printf("kills %d, saves acknowledged %d, lost %d, stores unreadable %d, writer failures %d, "
                "kills leaving a .tmp %d\n",
                report.kills, report.acknowledged, report.lost, report.unreadable, report.writerFailures,
                report.leftoverTemps);
    std::printf("crash-safety: ratio %d (goal 0)\n", report.failures());
    return 0;
}
