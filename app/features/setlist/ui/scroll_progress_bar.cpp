/*
 * Paints a strip whose filled width follows a scroll position. Each change recomputes the
 * fraction, but only a step that progressNeedsRedraw accepts is stored and painted.
 */
#include "features/setlist/ui/scroll_progress_bar.h"

#include "features/setlist/stage/scroll_position.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>

namespace {
constexpr int kHeight = 5;
}

ScrollProgressBar::ScrollProgressBar(ScrollPosition& position, QWidget* parent) : QWidget(parent), m_position(&position)
{
    setObjectName(QStringLiteral("scrollProgress"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    connect(&position, &ScrollPosition::changed, this, &ScrollProgressBar::follow);
    followTheme(this, [this] { update(); });
}

QSize ScrollProgressBar::sizeHint() const
{
    return {100, kHeight};
}

void ScrollProgressBar::follow()
{
    if (!m_position)
        return;
    const double next = scrollFraction(*m_position);
    if (!progressNeedsRedraw(m_fraction, next))
        return;
    // Stored only together with a repaint, so small steps add up against the fraction last drawn
    // instead of being lost one by one.
    m_fraction = next;
    update();
}

void ScrollProgressBar::paintEvent(QPaintEvent*)
{
    // At the very start nothing is filled.
    if (m_fraction <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width() * m_fraction, height()), withOpacity(coloursOf(this).primary, 0.55));
}
