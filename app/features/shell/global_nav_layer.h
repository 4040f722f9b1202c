#pragma once

#include "kit/furniture/global_nav_button.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class Navigator;
class PageScope;
class QWidget;

// Pushes the page made by makePage on navigator and removes every route between it and the
// first one, so the page lies right over the shell. An empty factory (or no page) does nothing.
void jumpToSpace(Navigator* navigator, const std::function<QWidget*()>& makePage, const QString& routeName);

// The floating navigation button on pages pushed over the shell, with its one-time hint bubble
// and the jump menu. It places its widgets on layer (the app's floating layer, which decides when
// they show) and keeps the button where the user dragged it, as fractions of the free area in
// "nav.buttonFx" and "nav.buttonFy". Parts: "navButton", "navButton.bubble", "navButton.hint",
// "navButton.gotIt".
class GlobalNavLayer final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kButtonSize = GlobalNavButton::size;
    static constexpr int kMargin = GlobalNavButton::margin;
    static constexpr int kBubbleWidth = 250;
    static const QString kFxKey; // "nav.buttonFx"
    static const QString kFyKey; // "nav.buttonFy"
    static const QString kHintShownKey; // "nav.hintShown"

    GlobalNavLayer(QWidget* layer, Navigator* navigator, PageScope& scope);
    ~GlobalNavLayer() override;

    QWidget* button() const { return m_button; }
    QWidget* bubble() const { return m_bubble; }
    double fx() const { return m_fx; }
    double fy() const { return m_fy; }
    bool hintPending() const { return m_hintPending; }

    // Press, move and release on the button, as its mouse handling reports them.
    void dragBy(QPoint delta);
    void dragEnded();
    // A plain click: the bubble while the hint is pending, else the menu.
    void tapped();
    // Right click or press-and-hold: the menu, bubble or not.
    void openMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bounds {
        int minX, minY, maxX, maxY;
    };
    Bounds bounds() const;
    void loadPlace();
    void place();
    void hintDone();
    void choose(const QString& value);

    QPointer<QWidget> m_layer;
    QPointer<Navigator> m_navigator;
    PageScope& m_scope;
    QPointer<QWidget> m_button;
    QPointer<QWidget> m_bubble;
    double m_fx = 1.0;
    double m_fy = 1.0;
    bool m_hintPending = false;
    bool m_loaded = false;
    std::optional<QPoint> m_dragPosition;
    bool m_menuOpen = false;
};
