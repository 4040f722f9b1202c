#include "app/nav_conveniences.h"

#include "app/app_scope.h"
#include "app/floating_layer.h"
#include "app/route_sentry.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/furniture/shell_control.h"
#include "kit/ui/navigator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QWindow>

namespace {
// The height of whatever covers the bottom of the window (an on-screen keyboard); nothing on
// this desktop.
constexpr int bottomInset = 0;
} // namespace

NavConveniences::NavConveniences(Navigator* navigator, AppScope& scope, std::function<bool()> gated,
    RouteSentry& sentry, FloatingLayer* floatingLayer, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_scope(scope)
    , m_gated(std::move(gated))
    , m_sentry(sentry)
    , m_floatingLayer(floatingLayer)
{
    setObjectName(QStringLiteral("navConveniences"));
    // Shortcuts only fire when the focused control has not claimed the key (ShortcutOverride): a
    // line edit keeps its own Ctrl+K, a dialog its Esc.
    auto bind = [this, navigator](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, navigator);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind(QKeySequence(Qt::Key_Escape), [this]() { pop(); });
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), [this]() { pop(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_K), [this]() { openSearch(); });
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    for (int index = 0; index < 4; ++index)
        bind(QKeySequence(Qt::CTRL | digits[index]), [this, index]() { jump(index); });

    qApp->installEventFilter(this);

    connect(&m_sentry, &RouteSentry::poppablePageOnTopChanged, this, &NavConveniences::updateFloatingLayer);
    connect(&GlobalNavButton::instance(), &GlobalNavButton::hiddenByChanged, this,
        &NavConveniences::updateFloatingLayer);
    updateFloatingLayer();
}

NavConveniences::~NavConveniences()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void NavConveniences::pop()
{
    if (m_navigator)
        m_navigator->maybePop();
}

void NavConveniences::openSearch()
{
    if (m_gated() || !m_navigator || m_searchOpen || !m_scope.routes().globalSearch)
        return;
    QWidget* page = m_scope.routes().globalSearch();
    if (!page)
        return;
    m_searchOpen = true;
    Route* route = m_navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("globalSearch")));
    connect(route, &Route::finished, this, [this]() { m_searchOpen = false; });
}

void NavConveniences::jump(int index)
{
    if (m_gated() || !m_navigator)
        return;
    // A route that refuses to be left (a take being recorded) keeps the jump from happening.
    if (!m_navigator->topAllowsLeaving())
        return;
    if (ShellControl* shell = m_scope.shell())
        shell->switchTo(index, m_navigator);
}

bool NavConveniences::eventFilter(QObject* watched, QEvent* event)
{
    // Each press reaches the window exactly once before it is handed to a widget, so it is seen
    // there; it is never taken away from the control under the pointer.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType() && m_navigator
        && watched == m_navigator->window()->windowHandle()
        && (static_cast<QMouseEvent*>(event)->buttons() & Qt::BackButton))
        pop();
    return false;
}

void NavConveniences::updateFloatingLayer()
{
    if (m_floatingLayer)
        m_floatingLayer->setShown(m_sentry.poppablePageOnTop() && GlobalNavButton::hiddenBy() == 0 && bottomInset == 0);
}
