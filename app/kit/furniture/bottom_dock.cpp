/*
 * Paints a page's bottom bar in theme colours and lays its controls out in one row. The
 * constructor fills the row and ties repainting to theme changes; each show hands the bar to the
 * snack bar host, when one is found, so that messages keep above it. ToolDock takes all of this
 * over and differs in its object name.
 */
#include "kit/furniture/bottom_dock.h"

#include "kit/furniture/global_nav_button.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>

BottomDock::BottomDock(const QList<QWidget*>& controls, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomDock"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    // The right margin is cornerClearance, 56 + 2 × 12 = 80 px, against 20 on the left.
    m_row->setContentsMargins(20, 10, GlobalNavButton::cornerClearance, 10);
    for (QWidget* control : controls)
        m_row->addWidget(control);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

QColor BottomDock::fillColour() const
{
    const ColorScheme& c = coloursOf(this);
    return c.surfaceContainerHigh.isValid() ? c.surfaceContainerHigh : c.surface;
}

QColor BottomDock::lineColour() const
{
    const ColorScheme& c = coloursOf(this);
    return withOpacity(c.outlineVariant.isValid() ? c.outlineVariant : c.onSurface, 0.5);
}

void BottomDock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fillColour());
    p.fillRect(QRect(0, 0, width(), 1), lineColour());
}

void BottomDock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page is in the window by now, so the host over it is found.
    if (SnackBarHost* host = SnackBarHost::of(this))
        host->keepAbove(this);
}

ToolDock::ToolDock(const QList<QWidget*>& controls, QWidget* parent) : BottomDock(controls, parent)
{
    setObjectName(QStringLiteral("toolDock"));
}
