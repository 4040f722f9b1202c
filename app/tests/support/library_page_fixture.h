#pragma once

#include "support/library_test_scope.h"
#include "support/page_fixture.h"

#include <functional>
#include <memory>

// A page test over LibraryTestScope: real stores, empty at first, in the temporary data folder and
// real controllers over them (a scope of the area's own kind when make is given). The writes the
// pages started land before the folder goes.
class LibraryPageFixture : public PageFixture
{
protected:
    using MakeScope = std::function<std::unique_ptr<LibraryTestScope>(const QString& dataDir, Clock& clock)>;
    explicit LibraryPageFixture(const LocalDateTime& now, MakeScope make = {});
    ~LibraryPageFixture() override;

    // Loads the notes, setlist and demo controllers; a failed load is kept in their loadError().
    void loadAll();

    LibraryTestScope& library() const { return scopeAs<LibraryTestScope>(); }
};
