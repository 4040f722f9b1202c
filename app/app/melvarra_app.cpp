#include "app/melvarra_app.h"

#include "app/app_scope.h"
#include "app/auth_gate.h"
#include "app/floating_layer.h"
#include "app/nav_conveniences.h"
#include "app/route_sentry.h"
#include "features/shell/global_nav_layer.h"
#include "kit/furniture/shell_control.h"
#include "kit/theme/theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/cross_fade.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QLocale>

namespace {
constexpr int themeFadeMs = 200;

QPointer<Navigator>& runningNavigator()
{
    static QPointer<Navigator> navigator;
    return navigator;
}
} // namespace

MelvarraApp::MelvarraApp(AppScope& scope, ShellFactory shellFactory, QWidget* parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("melvarraApp"));
    // Everything the app shows, its layers beside the navigator too, takes the theme's style sheet;
    // the file dialogs, children of the host's window, do not.
    setProperty(kAppLookProperty, true);
    setWindowTitle(QStringLiteral("Melvarra"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(english);
    setLocale(english);
    applyTheme(false);
    // After the style sheet, which the faces' loading on a worker overlapped; before anything is
    // measured. A missing face is logged under "app"; the app runs on with the fallback font.
    loadThemeFonts();
    loadIconFont();

    m_navigator = new Navigator(this);
    m_sentry = new RouteSentry(this);
    m_sentry->observe(m_navigator);
    auto* first = new Route(RouteKind::page, nullptr, QStringLiteral("authGate"));
    // A back request with nothing over the shell is the shell's own back step.
    first->setPopGuard([this]() {
        if (!m_gate->isGated())
            if (ShellControl* shell = m_scope.shell())
                shell->backRequested();
        return false;
    });
    // The gate and the shell are made where they show: moved in later, every widget of Home
    // would be styled again before the first frame.
    m_navigator->pushRoute(first, [&](QWidget* frame) {
        m_gate = new AuthGate(m_scope.authController(), std::move(shellFactory), frame);
        connect(m_gate, &AuthGate::shellShown, this, &MelvarraApp::installShell);
        if (QWidget* shell = m_gate->shellPage())
            installShell(shell);
        return m_gate;
    });

    // Stacked bottom to top: pages, snack bars, the floating layer, the root overlay.
    m_snackBars = new SnackBarHost(this);
    m_floating = new FloatingLayer(this);
    m_navLayer = new GlobalNavLayer(m_floating, m_navigator, m_scope);
    m_floating->raise();
    m_overlay = new RootOverlay(this);
    m_overlay->raise();

    m_conveniences = new NavConveniences(m_navigator, m_scope, [this]() { return m_gate->isGated(); }, *m_sentry,
        m_floating, this);

    connect(&m_scope.themeController(), &ThemeController::changed, this, [this]() { applyTheme(true); });
    runningNavigator() = m_navigator;
}

MelvarraApp::~MelvarraApp()
{
    if (m_scope.shell() && m_gate->shellPage() && dynamic_cast<ShellControl*>(m_gate->shellPage()) == m_scope.shell())
        m_scope.setShell(nullptr);
}

Navigator* MelvarraApp::appNavigator() { return runningNavigator(); }

void MelvarraApp::installShell(QWidget* page)
{
    if (auto* control = dynamic_cast<ShellControl*>(page)) {
        m_scope.setShell(control);
        connect(page, &QObject::destroyed, this, [this, control]() {
            if (m_scope.shell() == control)
                m_scope.setShell(nullptr);
        });
    }
}

void MelvarraApp::applyTheme(bool crossFade)
{
    const Theme& theme = m_scope.themeController().activeTheme();
    // A fresh process has no theme yet: hand it over without building the default to compare.
    const UiTheme& current = UiTheme::instance();
    if (current.hasTheme() && theme == current.theme() && qApp->styleSheet() == theme.styleSheet())
        return;
    CrossFade fade(crossFade ? this : nullptr);
    UiTheme::instance().setTheme(theme);
    fade.run(themeFadeMs);
}

void MelvarraApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_navigator->setGeometry(rect());
}
