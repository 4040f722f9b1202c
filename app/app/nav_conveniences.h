#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppScope;
class FloatingLayer;
class Navigator;
class RouteSentry;

// The desktop shortcuts around the root navigator and the floating layer's visibility.
// Keys, while the focus is in the navigator's pages and the focused control does not take the key
// itself (auto-repeat included): Esc and Alt+Left pop, Ctrl+K opens the global search, Ctrl+1 …
// Ctrl+4 jump to the four spaces. The back mouse button pops from anywhere in the window; the
// press still reaches the control under it. The floating layer shows while a page lies over the
// shell, no page hides the floating button and nothing covers the bottom of the window.
class NavConveniences final : public QObject
{
    Q_OBJECT
public:
    NavConveniences(Navigator* navigator, AppScope& scope, std::function<bool()> gated, RouteSentry& sentry,
        FloatingLayer* floatingLayer, QObject* parent = nullptr);
    ~NavConveniences() override;

    // A back request: the top route pops unless it refuses.
    void pop();
    // Pushes the global search page unless gated, one is open from here already, or none exists.
    void openSearch();
    // Shows the space at index through the shell, closing every page over it; not while gated.
    void jump(int index);

    bool searchOpen() const { return m_searchOpen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFloatingLayer();

    QPointer<Navigator> m_navigator;
    AppScope& m_scope;
    std::function<bool()> m_gated;
    RouteSentry& m_sentry;
    QPointer<FloatingLayer> m_floatingLayer;
    bool m_searchOpen = false;
};
