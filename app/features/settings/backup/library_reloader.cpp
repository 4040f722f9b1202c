/*
 * Runs the registered steps around a restore: settle waits for pending writes before the files are
 * replaced, and reload reads them again afterwards. Settling goes one step at a time, while
 * reloading starts all steps together and gathers their failures through a shared error slot. The
 * controllers' steps hold guarded pointers, so a controller may be destroyed between registration
 * and use.
 */
#include "features/settings/backup/library_reloader.h"

#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <vector>

void LibraryReloader::add(Step step) { m_steps.append(std::move(step)); }

QCoro::Task<> LibraryReloader::settle() const
{
    // Iterates over a copy, because add may change m_steps while this coroutine is suspended.
    const QList<Step> steps = m_steps;
    for (const Step& step : steps) {
        if (step.settle) {
            QCoro::Task<> wait = step.settle();
            co_await std::move(wait);
        }
    }
}

namespace {

// Takes its arguments by value so that the coroutine frame owns them across suspensions. The first
// error is the earliest to occur, not the one of the earliest step.
QCoro::Task<> runCatching(LibraryReloader::Work work, std::shared_ptr<std::exception_ptr> firstError)
{
    try {
        QCoro::Task<> task = work();
        co_await std::move(task);
    } catch (...) {
        if (!*firstError)
            *firstError = std::current_exception();
    }
}

} // namespace

QCoro::Task<> LibraryReloader::reload() const
{
    const QList<Step> steps = m_steps;
    auto firstError = std::make_shared<std::exception_ptr>();
    // Every task starts running here, up to its first suspension, before any is awaited.
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(steps.size()));
    for (const Step& step : steps) {
        if (step.reload)
            running.push_back(runCatching(step.reload, firstError));
    }
    // runCatching keeps a step's exception to itself, so one failed reload does not end this loop
    // before the others have finished.
    for (QCoro::Task<>& task : running)
        co_await std::move(task);
    if (*firstError)
        std::rethrow_exception(*firstError);
}

namespace {

// step of the controller while it exists; nothing once it has gone.
template<class C>
LibraryReloader::Work whileAlive(C* controller, QCoro::Task<> (C::*step)())
{
    // The guard is tested when the step is called, not when it is registered.
    QPointer<C> guard(controller);
    return [guard, step]() -> QCoro::Task<> {
        if (guard)
            return (guard.data()->*step)();
        // Callers await whatever a step returns, so a vanished controller still yields a task, one
        // that completes at once.
        return []() -> QCoro::Task<> { co_return; }();
    };
}

} // namespace

void addLibraryControllers(LibraryReloader& reloader, NotesController* notes, SetlistController* setlists,
    PerformanceController* performances)
{
    if (notes)
        reloader.add({QStringLiteral("notes"), whileAlive(notes, &NotesController::load),
            whileAlive(notes, &NotesController::settleWrites)});
    if (setlists)
        reloader.add({QStringLiteral("setlists"), whileAlive(setlists, &SetlistController::load),
            whileAlive(setlists, &SetlistController::settleWrites)});
    if (performances)
        reloader.add({QStringLiteral("performances"), whileAlive(performances, &PerformanceController::load),
            whileAlive(performances, &PerformanceController::settleWrites)});
}
