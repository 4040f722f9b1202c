/*
 * Drives a PageStudioPresenter on a page pushed onto the navigator, from a snack bar message to
 * the page's removal. openProject() is awaited in a small coroutine that sets a flag at its end.
 * The flag tells an immediate return from one that waits for the pushed project page to be popped.
 */
#include "songs_fixture.h"

#include "features/notes/screens/page_studio_presenter.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"

#include <QLabel>

TEST_F(SongsTest, PageStudioPresenterShowsItsMessagesAndAwaitsTheProjectPage)
{
    auto* page = new QWidget;
    pushPage(page, QStringLiteral("songs"));
    PageStudioPresenter presenter(page, scope.appRoutes);
    EXPECT_TRUE(presenter.isShown());
    presenter.showSnackBar(QStringLiteral("Add a title, some lyrics, or a recording first."), 4000);
    EXPECT_EQ(snackText(), QStringLiteral("Add a title, some lyrics, or a recording first."));

    bool done = false;
    // Arguments, not captures: the coroutine outlives the lambda object.
    auto open = [](PageStudioPresenter* presenter, QString id, bool* done) -> QCoro::Task<> {
        co_await presenter->openProject(id);
        *done = true;
    };
    auto noRoute = open(&presenter, QStringLiteral("p1"), &done);
    settle();
    EXPECT_TRUE(done) << "without the project route nothing opens";
    EXPECT_EQ(navigator->depth(), 2);

    QStringList asked;
    // Set after the presenter was built, so openProject() has to see the routes as they are when
    // it is called, not as they were at construction.
    scope.appRoutes.demoProject = [&](const QString& id) {
        asked << id;
        auto* project = new QLabel(id);
        project->setObjectName(QStringLiteral("project"));
        return project;
    };
    done = false;
    auto withRoute = open(&presenter, QStringLiteral("p2"), &done);
    settle();
    EXPECT_EQ(asked, QStringList{QStringLiteral("p2")});
    EXPECT_EQ(navigator->depth(), 3);
    EXPECT_FALSE(done) << "completes only when the project page closes";
    navigator->pop();
    settle();
    EXPECT_TRUE(done);

    navigator->pop();
    settle();
    EXPECT_FALSE(presenter.isShown());
}
