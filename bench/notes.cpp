// Song search against grep on the same files in the same run: NotesController::searchNotes("love")
// and one read of the sorted song list over a loaded library of 2,000 and 10,000 generated songs,
// versus `grep -ic love notes.json`, each the median of nine runs after one warm-up.

#include "song_generator.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 9;
const QString kQuery = QStringLiteral("love");

// Takes its own copy, so sorting leaves the caller's order alone. The input must not be empty.
// Nine values give index 4, the true middle; an even count would give the upper of the two middle
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of each run after a warm-up.
double medianMs(const std::function<void()>& run)
{
    // The loop starts at -1, so run is called ten times and nine times are kept. An exception from
    // run passes straight through to the caller.
    std::vector<double> times;
    for (int i = -1; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        if (i >= 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// The three times are median milliseconds; found is the hit count of the last search run.
struct Result {
    double search = 0, read = 0, grep = 0;
    qsizetype found = 0;
};

// The strings are taken by value because a coroutine keeps only a reference to a reference
// parameter, which could dangle once it suspends.
QCoro::Task<Result> measure(QString dir, int count, QString grep)
{
    benchsongs::writeNotesFile(dir + QStringLiteral("/notes.json"), count);
    Json array = Json::array();
    for (int i = 0; i < 12; ++i) {
        const Folder album{.id = QStringLiteral("album-%1").arg(i), .name = QStringLiteral("Album %1").arg(i)};
        array.push_back(album.toJson());
    }
    QFile folders(dir + QStringLiteral("/folders.json"));
    if (!folders.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write folders.json");
    folders.write(QByteArray::fromStdString(jsonwrite::dump(array)));
    // Closing flushes the buffered bytes to disk, so the file is complete before the library is
    // loaded from this folder.
    folders.close();

    // These locals are destroyed in reverse order, so the controller goes before the stores it was
    // given.
    JsonNoteRepository noteStore(dir);
    JsonFolderRepository folderStore(dir);
    AudioStorage audio(dir);
    TrashStore trash(dir);
    InMemoryPreferences preferences;
    NotesController notes(noteStore, audio, folderStore, preferences, trash, Clock::instance());
    co_await notes.load();

    Result r;
    r.search = medianMs([&] { r.found = notes.searchNotes(kQuery).size(); });
    r.read = medianMs([&] { (void)notes.notes(); });
    const QString file = dir + QStringLiteral("/notes.json");
    // The time covers starting the process and waiting for its exit, as well as the search itself.
    r.grep = medianMs([&] {
        QProcess process;
        process.start(grep, {QStringLiteral("-ic"), kQuery, file});
        process.waitForFinished(-1);
        // grep answers 1 for no match; anything else is a failure.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
            throw std::runtime_error("grep failed on " + file.toStdString());
    });
    co_return r;
}

QCoro::Task<int> run()
{
    try {
        const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
        if (grep.isEmpty())
            throw std::runtime_error("grep is not installed");
        // Keeps the larger ratio of the two library sizes: 0.8 and 1.5 would report 1.5 in the
        // last line.
        double worst = 0;
        for (int count : {2000, 10000}) {
            // The folder is deleted at the end of each pass, so the file size has to be read
            // before then.
            QTemporaryDir dir;
            if (!dir.isValid())
                throw std::runtime_error("cannot make a temporary folder");
            const Result r = co_await measure(dir.path(), count, grep);
            const double mb = QFileInfo(dir.filePath(QStringLiteral("notes.json"))).size() / 1e6;
            const double ratio = r.search / r.grep;
            worst = std::max(worst, ratio);
            std::printf("notes %d (%.1f MB): search %.2f ms (%lld found), notes read %.3f ms, grep -ic %.2f ms, "
                        "ratio %.2f\n",
                        count, mb, r.search, static_cast<long long>(r.found), r.read, r.grep, ratio);
            std::fflush(stdout);
        }
        std::printf("notes: ratio %.2f (goal 2.0)\n", worst);
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "notes: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Runs an event loop until the task finishes, which needs the application object above; the
    // task's result becomes the exit status.
    return QCoro::waitFor(run());
}
