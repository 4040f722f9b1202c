// The notes store against jq on the same files in the same run: our loadAll + saveAll of a whole
// notes file versus `jq -c . FILE > OUT`, each the median of five runs after one warm-up.

#include "song_generator.h"

#include "data/repositories.h"
#include "models/note.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    double ours = 0, jq = 0;
};

QCoro::Task<Result> measure(QString dir, QString name, QString jq)
{
    const QString input = dir + QLatin1Char('/') + name;
    const QString ourName = name + QStringLiteral(".melvarra");
    const QString jqOut = input + QStringLiteral(".jq");
    std::vector<double> ours, theirs;
    // One store object per file for the whole run, as the app keeps its stores.
    JsonRepository<Note> source(name, EncodeOn::CallingThread, dir);
    JsonRepository<Note> copy(ourName, EncodeOn::CallingThread, dir);
    for (int run = -1; run < kRuns; ++run) { // run -1 warms both up
        QElapsedTimer timer;
        timer.start();
        RecordList<Note> notes = co_await source.loadAll();
        co_await copy.saveAll(notes);
        const double ourMs = timer.nsecsElapsed() / 1e6;

        QProcess process;
        process.setStandardOutputFile(jqOut);
        timer.restart();
        process.start(jq, {QStringLiteral("-c"), QStringLiteral("."), input});
        process.waitForFinished(-1);
        const double jqMs = timer.nsecsElapsed() / 1e6;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw std::runtime_error("jq failed on " + name.toStdString());
        if (run >= 0) {
            ours.push_back(ourMs);
            theirs.push_back(jqMs);
        }
    }
    // Both must have done the whole job: our copy is the input byte for byte.
    if (readAll(dir + QLatin1Char('/') + ourName) != readAll(input))
        throw std::runtime_error("the store's copy of " + name.toStdString() + " differs from the input");
    co_return Result{median(ours), median(theirs)};
}

QCoro::Task<int> run()
{
    try {
        const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
        if (jq.isEmpty())
            throw std::runtime_error("jq is not installed (tools/setup installs it)");
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        double worst = 0;
        for (int count : {2000, 10000}) {
            const QString name = QStringLiteral("notes-%1.json").arg(count);
            benchsongs::writeNotesFile(dir.filePath(name), count);
            const double mb = QFileInfo(dir.filePath(name)).size() / 1e6;
            const Result r = co_await measure(dir.path(), name, jq);
            const double ratio = r.ours / r.jq;
            worst = std::max(worst, ratio);
            std::printf("%s (%.1f MB): melvarra %.0f ms, jq %.0f ms, ratio %.2f\n", qPrintable(name), mb, r.ours, r.jq,
                        ratio);
            std::fflush(stdout);
        }
        std::printf("stores: ratio %.2f (goal 1.0)\n", worst);
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stores: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return QCoro::waitFor(run());
}
