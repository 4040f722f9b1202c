/*
 * Starts synthesiser renders on QtConcurrent's global pool, moving the job into the task so it
 * outlives the call. An exception that is not a QException reaches the waiting caller as
 * QUnhandledException.
 */
#include "features/practice/jobs/instrument_jobs.h"

#include <QtConcurrent/QtConcurrentRun>

QFuture<std::vector<std::uint8_t>> startDrumLoop(DrumLoopJob job)
{
    return QtConcurrent::run([job = std::move(job)] { return renderDrumLoop(job); });
}

QFuture<std::vector<std::uint8_t>> startBassLine(BassLineJob job)
{
    return QtConcurrent::run([job = std::move(job)] { return renderBassLine(job); });
}

QFuture<std::vector<std::uint8_t>> startChordPad(BassLineJob job)
{
    return QtConcurrent::run([job = std::move(job)] { return renderChordPad(job); });
}

QFuture<std::vector<std::uint8_t>> startLoopPreview(LoopPreviewJob job)
{
    return QtConcurrent::run([job = std::move(job)] { return renderLoopPreview(job); });
}
