/*
 * Wraps one read of the lyrics history, its entries thrown away, as the named step a library
 * reload can run.
 */
#include "features/settings/backup/lyrics_history_step.h"

#include "data/lyrics_history.h"

namespace {

QCoro::Task<> readAgain(LyricsHistory* history)
{
    QCoro::Task<QList<LyricsSnapshot>> read = history->entries(QString());
    co_await std::move(read);
}

} // namespace

LibraryReloader::Step lyricsHistoryReloadStep(LyricsHistory* history)
{
    return {QStringLiteral("lyrics history"), [history] { return readAgain(history); }};
}
