#include "reliability/crash_harness.h"

#include "core/json_read.h"
#include "data/json_repository.h"
#include "models/favourite_lyrics.h"
#include "models/folder.h"
#include "models/note.h"
#include "models/performance_project.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <csignal>
#include <random>
#include <thread>

namespace {

qint64 revisionIn(const QString& text)
{
    static const QString prefix = QStringLiteral("revision ");
    return text.startsWith(prefix) ? text.mid(prefix.size()).toLongLong() : 0;
}

// Reads one store file as its store would; answers false (and notes why) on RecordReadError.
template<class T>
bool readStore(const QString& folder, const QString& name, CrashRunReport& report, RecordList<T>* out = nullptr)
{
    try {
        RecordList<T> records = jsonstore::readRecords<T>(folder + QLatin1Char('/') + name, name);
        if (out)
            *out = std::move(records);
        return true;
    } catch (const RecordReadError& e) {
        ++report.unreadable;
        report.problems << QStringLiteral("kill %1: %2 does not read: %3").arg(report.kills).arg(name, e.what());
        return false;
    }
}

// What the stores hold after a kill, checked against every acknowledged save so far.
void checkFolder(const QString& folder, const QHash<QString, qint64>& acknowledged, CrashRunReport& report)
{
    RecordList<Note> notes;
    RecordList<Setlist> setlists;
    readStore<Note>(folder, QStringLiteral("notes.json"), report, &notes);
    readStore<Setlist>(folder, QStringLiteral("setlists.json"), report, &setlists);
    readStore<Folder>(folder, QStringLiteral("folders.json"), report);
    readStore<Song>(folder, QStringLiteral("songs.json"), report);
    readStore<PerformanceProject>(folder, QStringLiteral("performances.json"), report);
    readStore<FavouriteLyrics>(folder, QStringLiteral("favourite_lyrics.json"), report);

    QHash<QString, qint64> onDisk;
    for (const std::shared_ptr<Note>& note : notes)
        onDisk.insert(note->id, revisionIn(note->body));
    for (const std::shared_ptr<Setlist>& setlist : setlists)
        onDisk.insert(setlist->id, revisionIn(setlist->notes));
    for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
        const qint64 found = onDisk.value(it.key(), -1);
        if (found < it.value()) {
            ++report.lost;
            report.problems << QStringLiteral("kill %1: %2 acknowledged at revision %3, found %4")
                                   .arg(report.kills)
                                   .arg(it.key())
                                   .arg(it.value())
                                   .arg(found < 0 ? QStringLiteral("nothing") : QString::number(found));
        }
    }

    // A store reads its own file only: whatever a .tmp beside it holds, the checks above saw the
    // store file, so an acknowledged save that lived only in a .tmp would have counted as lost.
    if (!QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty())
        ++report.leftoverTemps;
}

// Adds the complete "<id> <revision>" lines of a writer's output to the acknowledged saves.
int takeAcknowledgements(const QByteArray& output, QHash<QString, qint64>& acknowledged)
{
    int count = 0;
    const QList<QByteArray> lines = output.split('\n');
    // The text after the last newline is a line the writer had not finished: not acknowledged.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 2)
            continue;
        const QString id = QString::fromLatin1(fields[0]);
        const qint64 revision = fields[1].toLongLong();
        acknowledged[id] = std::max(acknowledged.value(id, 0), revision);
        ++count;
    }
    return count;
}

} // namespace

CrashRunReport runCrashKills(const CrashRunOptions& options)
{
    CrashRunReport report;
    QHash<QString, qint64> acknowledged;
    std::mt19937 random(options.seed);
    // Log-uniform from 300 µs to 40 ms, so short delays (inside one write) are as common as long ones.
    std::uniform_real_distribution<double> logDelay(std::log(300.0), std::log(40'000.0));
    std::uniform_int_distribution<int> startFrom(0, 4);

    QDir().mkpath(options.dataFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = options.dataFolder + QStringLiteral("/.home");
    QDir().mkpath(home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));

    for (int kill = 0; kill < options.kills; ++kill) {
        QProcess writer;
        writer.setProcessEnvironment(environment);
        writer.setProgram(options.driver);
        writer.setArguments({options.dataFolder, QString::number(random())});
        writer.start();
        const auto delay = std::chrono::microseconds(static_cast<qint64>(std::exp(logDelay(random))));
        // Mostly counted from the first acknowledged save, so that the kill falls among saves;
        // one run in five from the start, so that it also falls into loading and the first save.
        const bool fromStart = startFrom(random) == 0;
        QByteArray output;
        bool exitedByItself = !writer.waitForStarted(30'000);
        if (!exitedByItself && !fromStart) {
            while (!output.contains('\n') && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(30'000);
                output += writer.readAllStandardOutput();
            }
        }
        if (!exitedByItself) {
            // The kill moment: wall-clock time by nature, since it must land inside real file work.
            std::this_thread::sleep_for(delay);
            exitedByItself = writer.state() != QProcess::Running;
            if (!exitedByItself)
                ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        }
        writer.waitForFinished(30'000);
        output += writer.readAllStandardOutput();
        report.kills = kill + 1;
        report.acknowledged += takeAcknowledgements(output, acknowledged);
        if (exitedByItself || writer.exitStatus() != QProcess::CrashExit) {
            ++report.writerFailures;
            report.problems << QStringLiteral("kill %1: the writer ended by itself: %2")
                                   .arg(report.kills)
                                   .arg(QString::fromLocal8Bit(writer.readAllStandardError()).trimmed());
        }
        checkFolder(options.dataFolder, acknowledged, report);
        if (options.progress)
            options.progress(report);
    }
    return report;
}
