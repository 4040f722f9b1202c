/*
 * Builds the window that the UI tests share and the helpers they use to settle events, push pages
 * and find frames. The clock and theme are installed before any widget is created, so widgets
 * start out with them.
 */
#include "ui_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QCoreApplication>
#include <QVBoxLayout>

Theme classicLight() { return AppTheme::light(QColor::fromRgba(0xFF4D7CFE)); }
Theme classicDark() { return AppTheme::dark(QColor::fromRgba(0xFF4D7CFE)); }
Theme packTheme(const char* packId) { return AppTheme::fromPack(themePackById(QString::fromLatin1(packId))); }

void settle()
{
    QCoreApplication::processEvents();
    // processEvents can leave deferred deletions waiting, so they are sent explicitly; the last
    // call then handles events that the deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QStringList richLabels(const QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->textFormat() != Qt::PlainText)
            out << (label->objectName().isEmpty() ? label->text() : label->objectName());
    return out;
}

UiTest::UiTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}))
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(classicLight());
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    snackBars = new SnackBarHost(&window);
    overlay = new RootOverlay(&window);
    // Raised so that it stays above the navigator and the snack bars.
    overlay->raise();
    firstPage = pushPage(QStringLiteral("first"));
    window.show();
    layout->activate();
    settle();
}

UiTest::~UiTest()
{
    // Runs before the members are destroyed; the window, declared after the clock, then goes
    // first.
    Clock::setInstance(nullptr);
}

QWidget* UiTest::pushPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    return page;
}

QWidget* UiTest::frameOf(const QString& routeName) const
{
    // Direct children only, so a widget deeper in a page cannot match by name. Null if there is no
    // such route.
    return navigator->findChild<QWidget*>(QStringLiteral("route.") + routeName, Qt::FindDirectChildrenOnly);
}
