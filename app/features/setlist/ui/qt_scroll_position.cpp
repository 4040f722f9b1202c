/*
 * Presents a scroll area's vertical bar as a scroll position with fractional offsets. Jumps and
 * animation frames both end in setOffset, which keeps the exact value and hands the bar the
 * rounded one. The bar's own signals then go out as changed, so a drag by the user is reported
 * too.
 */
#include "features/setlist/ui/qt_scroll_position.h"

#include "kit/ui/motion.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

QtScrollPosition::QtScrollPosition(QObject* parent) : ScrollPosition(parent)
{
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setOffset(value.toDouble());
    });
}

void QtScrollPosition::attach(QAbstractScrollArea* area)
{
    m_animation.stop();
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_area = area;
    if (area) {
        QScrollBar* bar = area->verticalScrollBar();
        m_connections << connect(bar, &QScrollBar::valueChanged, this, &ScrollPosition::changed)
                      << connect(bar, &QScrollBar::rangeChanged, this, &ScrollPosition::changed);
    }
    emit changed();
}

bool QtScrollPosition::isLaidOut() const
{
    return m_area && m_area->isVisible();
}

double QtScrollPosition::offset() const
{
    if (!m_area)
        return 0;
    const int value = m_area->verticalScrollBar()->value();
    // The exact offset counts only while the bar still shows its rounding. With 10.4 kept and the
    // bar at 10 the answer is 10.4; once the bar is dragged to 50, its own value wins.
    return value == int(std::lround(m_offset)) ? m_offset : value;
}

double QtScrollPosition::maxExtent() const
{
    return m_area ? m_area->verticalScrollBar()->maximum() : 0;
}

void QtScrollPosition::jumpTo(double offset)
{
    m_animation.stop();
    setOffset(offset);
}

void QtScrollPosition::setOffset(double offset)
{
    if (!m_area)
        return;
    m_offset = offset;
    m_area->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void QtScrollPosition::animateTo(double target, int ms)
{
    if (!m_area)
        return;
    // Stopped before the start value is read, so a new animation sets out from where the old one
    // had got to.
    m_animation.stop();
    if (reducedMotion()) {
        setOffset(target);
        return;
    }
    m_animation.setStartValue(offset());
    m_animation.setEndValue(target);
    m_animation.setDuration(ms);
    m_animation.start();
}
