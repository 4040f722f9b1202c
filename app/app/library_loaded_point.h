#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

// The moment the three library loads (songs, gigs side, demos) have all completed. Work
// registered on it starts then, in registration order, each part as its own task that does
// not wait for the one before. When a load fails the point is never reached: nothing
// registered ever starts in this process, and each failed load's error goes once to the
// uncaught-error hook (the controllers keep their own load errors for the screens).
class LibraryLoadedPoint
{
public:
    using Continuation = std::function<QCoro::Task<>()>;

    // Takes the three running loads.
    LibraryLoadedPoint(QCoro::Task<> notesLoad, QCoro::Task<> setlistsLoad, QCoro::Task<> performancesLoad);
    ~LibraryLoadedPoint();
    LibraryLoadedPoint(const LibraryLoadedPoint&) = delete;
    LibraryLoadedPoint& operator=(const LibraryLoadedPoint&) = delete;

    // Starts at the point, or at once when it has been reached already.
    void then(Continuation continuation);

    bool reached() const;
    // A load failed: the point will never be reached.
    bool failed() const;

    // Completes when the setlist load has ended, failing with its failure.
    QCoro::Task<> whenSetlistsLoaded();

private:
    struct State;
    static QCoro::Task<> watch(std::shared_ptr<State> state, QCoro::Task<> load, int which);
    static void loadEnded(const std::shared_ptr<State>& state, int which, std::exception_ptr error);

    std::shared_ptr<State> m_state;
};
