#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs Qt's events until done holds (preference writes and workers answer through them); false
// after ten seconds.
template<class Pred>
bool waitFor(Pred done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
