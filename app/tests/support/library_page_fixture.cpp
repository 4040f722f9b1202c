/*
 * Builds a page fixture around a library scope, which is the plain LibraryTestScope unless the
 * test passes its own maker. Tests can load the three controllers with loadAll(), and on the way
 * out their writes are awaited while the scope still exists.
 */
#include "library_page_fixture.h"

#include "support/await.h"

#include <qcoro/qcorotask.h>

#include <functional>

LibraryPageFixture::LibraryPageFixture(const LocalDateTime& now, MakeScope make)
    : PageFixture({now, [make](const TempHome& home, Clock& clock) -> std::unique_ptr<TestPageScope> {
                    if (make)
                        return make(home.dataDir(), clock);
                    return std::make_unique<LibraryTestScope>(home.dataDir(), clock);
                }})
{
}

LibraryPageFixture::~LibraryPageFixture()
{
    window.hide();
    settle();
    // Writes still under way would land in a removed folder.
    await(library().performanceController->settleWrites());
    await(library().notesController->settleWrites());
    await(library().setlistController->settleWrites());
}

void LibraryPageFixture::loadAll()
{
    LibraryTestScope& scope = library();
    // The std::function wrapper gives the three lambdas one type to loop over, and each load
    // starts only at its turn. A load that throws does not keep the next from running.
    for (auto load : {std::function<QCoro::Task<>()>([&] { return scope.notesController->load(); }),
             std::function<QCoro::Task<>()>([&] { return scope.setlistController->load(); }),
             std::function<QCoro::Task<>()>([&] { return scope.performanceController->load(); })}) {
        try {
            await(load());
        } catch (const std::exception&) {
            // kept in loadError()
        }
    }
    settle();
}
