/*
 * Lets the studio hand-off show messages and open a project from a page that may disappear
 * meanwhile. The page is held weakly and checked before each use, while the routes are held by
 * reference and must outlive the presenter.
 */
#include "features/notes/screens/page_studio_presenter.h"

#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"

PageStudioPresenter::PageStudioPresenter(QWidget* page, const AppRoutes& routes) : m_page(page), m_routes(routes) {}

void PageStudioPresenter::showSnackBar(const QString& text, int durationMs)
{
    if (!isShown())
        return;
    if (auto* host = SnackBarHost::of(m_page)) {
        host->hideCurrent();
        host->show(text, std::nullopt, durationMs);
    }
}

bool PageStudioPresenter::isShown() const { return isStillShown(m_page); }

// Completes when pushPage() does; a missing page, route, navigator or project page ends it
// quietly.
QCoro::Task<> PageStudioPresenter::openProject(QString projectId)
{
    if (!isShown() || !m_routes.demoProject)
        co_return;
    Navigator* navigator = Navigator::of(m_page);
    if (!navigator)
        co_return;
    QWidget* page = m_routes.demoProject(projectId);
    if (!page)
        co_return;
    co_await navigator->pushPage(page, QStringLiteral("demoProject"));
}
