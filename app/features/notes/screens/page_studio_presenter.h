#pragma once

#include "features/practice/projects/send_to_studio.h"

#include <QPointer>
#include <QWidget>

struct AppRoutes;

// Sending a song to the studio from a page: messages on the page's snack bars, the project page
// pushed over it through the demoProject route (nothing while that route is empty).
class PageStudioPresenter final : public StudioPresenter
{
public:
    PageStudioPresenter(QWidget* page, const AppRoutes& routes);
    void showSnackBar(const QString& text, int durationMs) override;
    bool isShown() const override;
    QCoro::Task<> openProject(QString projectId) override;

private:
    QPointer<QWidget> m_page;
    const AppRoutes& m_routes;
};
