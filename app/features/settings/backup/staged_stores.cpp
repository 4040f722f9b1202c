/*
 * Tries out the stores of an unpacked backup before they may replace the library. The six
 * repository stores are loaded one after another through a temporary repository on the folder, and
 * the lyrics history is parsed on a worker. A store that is absent passes; the first that fails
 * ends the check with an exception naming the file.
 */
#include "features/settings/backup/staged_stores.h"

#include "core/async.h"
#include "core/json_read.h"
#include "data/repositories.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void unreadable(const QString& name, const QString& why)
{
    throw std::runtime_error(QStringLiteral("that zip's %1 can't be read (%2)").arg(name, why).toStdString());
}

// The loaded records are dropped; only whether loading throws matters. Whatever it throws is
// turned into the one message form, so callers need not know each reader's exceptions.
template<class Repo>
QCoro::Task<> checkStore(QString folder, QString name)
{
    if (!QFileInfo::exists(folder + QLatin1Char('/') + name))
        co_return;
    Repo repository(folder);
    try {
        auto loading = repository.loadAll();
        co_await std::move(loading);
    } catch (...) {
        unreadable(name, describeException(std::current_exception()));
    }
}

// Empty when the file is one JSON object, else the reason.
QString historyProblem(const QString& path)
{
    // An open or parse problem comes back as text rather than an exception, so the caller can add
    // the file name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    try {
        if (!jsonread::parse(bytes, QString()).is_object())
            return QStringLiteral("not a JSON object");
    } catch (const RecordReadError& e) {
        return e.problem();
    }
    return {};
}

} // namespace

QCoro::Task<> checkStagedStores(QString folder)
{
    co_await checkStore<JsonNoteRepository>(folder, QStringLiteral("notes.json"));
    co_await checkStore<JsonFolderRepository>(folder, QStringLiteral("folders.json"));
    co_await checkStore<JsonSongRepository>(folder, QStringLiteral("songs.json"));
    co_await checkStore<JsonSetlistRepository>(folder, QStringLiteral("setlists.json"));
    co_await checkStore<JsonPerformanceRepository>(folder, QStringLiteral("performances.json"));
    co_await checkStore<JsonLyricsRepository>(folder, QStringLiteral("favourite_lyrics.json"));
    const QString history = folder + QStringLiteral("/lyrics_history.json");
    if (!QFileInfo::exists(history))
        co_return;
    // Captures the path by value, since the work runs on another thread.
    auto read = [history] { return historyProblem(history); };
    const QString problem = co_await runOnWorker(std::move(read));
    if (!problem.isEmpty())
        unreadable(QStringLiteral("lyrics_history.json"), problem);
}
