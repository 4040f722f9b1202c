#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class NotesController;
class PerformanceController;
class SetlistController;

// Brings the library in memory back in step with the store files after a restore replaced them,
// whether or not the page that started the restore still shows. The owners of the library's
// in-memory state register one step each.
class LibraryReloader
{
public:
    using Work = std::function<QCoro::Task<>()>;

    struct Step {
        QString name;
        // Reads the owner's files again.
        Work reload;
        // Completes when the owner has no write of its stores in flight; empty when it has none to wait for.
        Work settle{};
    };

    void add(Step step);
    const QList<Step>& steps() const { return m_steps; }

    // Waits for every step's pending writes, one owner after the other, so that no write in
    // flight lands on a restored file.
    QCoro::Task<> settle() const;
    // Starts every reload at once and waits for all of them; then rethrows the first failure.
    QCoro::Task<> reload() const;

private:
    QList<Step> m_steps;
};

// The steps of the controllers made before the restore; a controller destroyed meanwhile is skipped.
void addLibraryControllers(LibraryReloader& reloader, NotesController* notes, SetlistController* setlists,
    PerformanceController* performances);
