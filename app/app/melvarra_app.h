#pragma once

#include "features/shell/global_nav_layer.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppScope;
class AuthGate;
class FloatingLayer;

class NavConveniences;
class Navigator;
class RootOverlay;
class RouteSentry;
class SnackBarHost;

// The root of the view tree: the one root navigator on which every page is pushed, with the
// account gate (progress view, then the shell page) as its first page, the route sentry, the
// desktop shortcuts, the snack bars, the floating layer with the navigation button and the root
// overlay above everything.
// It takes its look from ThemeController (cross-fading 200 ms on a change) and its locale is
// English (United States).
class MelvarraApp final : public QWidget
{
    Q_OBJECT
public:
    // Makes the shell page, under parent, once the account status is known; empty: none. A page
    // that is also a ShellControl is installed in the scope as the shell's control.
    using ShellFactory = std::function<QWidget*(QWidget* parent)>;

    explicit MelvarraApp(AppScope& scope, ShellFactory shellFactory = {}, QWidget* parent = nullptr);
    ~MelvarraApp() override;

    // The root navigator of the running application, for code outside the view tree; nullptr
    // when no application is running.
    static Navigator* appNavigator();

    Navigator* navigator() const { return m_navigator; }
    AuthGate* gate() const { return m_gate; }
    RouteSentry& routeSentry() const { return *m_sentry; }
    NavConveniences& conveniences() const { return *m_conveniences; }
    FloatingLayer* floatingLayer() const { return m_floating; }
    GlobalNavLayer* navLayer() const { return m_navLayer; }
    SnackBarHost* snackBars() const { return m_snackBars; }
    RootOverlay* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme(bool crossFade);
    void installShell(QWidget* page);

    AppScope& m_scope;
    Navigator* m_navigator;
    AuthGate* m_gate;
    RouteSentry* m_sentry;
    SnackBarHost* m_snackBars;
    FloatingLayer* m_floating;
    QPointer<GlobalNavLayer> m_navLayer;
    RootOverlay* m_overlay;
    NavConveniences* m_conveniences;
};
