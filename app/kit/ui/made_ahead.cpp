/*
 * Holds the single pool of picture threads, created on first request and drained when the
 * application ends.
 */
#include "kit/ui/made_ahead.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

QThreadPool*& pool()
{
    static QThreadPool* workers = nullptr;
    return workers;
}

void finishPictureWorkers()
{
    if (QThreadPool* workers = pool()) {
        // Clearing the queue first means the wait covers only jobs already running.
        workers->clear();
        workers->waitForDone();
    }
}

} // namespace

QThreadPool& pictureWorkers()
{
    if (!pool()) {
        pool() = new QThreadPool;
        pool()->setMaxThreadCount(2);
        qAddPostRoutine(finishPictureWorkers);
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, finishPictureWorkers);
    }
    return *pool();
}

bool pictureWorkersBusy()
{
    // Reads pool() directly, so asking does not create the threads.
    return pool() && pool()->activeThreadCount() > 0;
}
