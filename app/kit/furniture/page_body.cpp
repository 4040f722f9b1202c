/*
 * Holds one child in a centred column and passes the child's size wishes on to the surrounding
 * layout. It uses no QLayout of its own: setChild and resizeEvent place the child by
 * childGeometry, and event watches for the child's layout requests and polishing to keep the hints
 * and the size policy current.
 */
#include "kit/furniture/page_body.h"

#include <QChildEvent>

#include <algorithm>

PageBody::PageBody(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("pageBody"));
    setChild(child);
}

// Only the first non-null child is taken; later calls are ignored. Reparenting makes the body the
// child's owner.
void PageBody::setChild(QWidget* child)
{
    if (m_child || !child)
        return;
    m_child = child;
    m_child->setParent(this);
    m_child->setGeometry(childGeometry());
    // Whether the child's height follows its width takes measuring all of it; measured before the
    // child is styled, it is measured again after. A child styled later is asked when it has been.
    if (m_child->testAttribute(Qt::WA_WState_Polished))
        takeHeightForWidth();
    updateGeometry();
}

void PageBody::takeHeightForWidth()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
}

QRect PageBody::childGeometry() const
{
    // With a limit of 780, a body 1000 wide gives a child 780 wide at x = 110; a body 500 wide
    // gives the child all 500 at x = 0.
    const int w = std::min(width(), m_maxWidth);
    return QRect((width() - w) / 2, 0, w, height());
}

QSize PageBody::sizeHint() const
{
    if (!m_child)
        return {};
    const QSize hint = m_child->sizeHint();
    return QSize(std::min(hint.width(), m_maxWidth), hint.height());
}

QSize PageBody::minimumSizeHint() const
{
    if (!m_child)
        return {};
    const QSize hint = m_child->minimumSizeHint();
    return QSize(std::min(hint.width(), m_maxWidth), hint.height());
}

bool PageBody::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int PageBody::heightForWidth(int width) const
{
    if (!m_child)
        return 0;
    // The child is measured at the width it will really get: asked about 1000 with a limit of 780,
    // it answers for 780.
    const int w = std::min(width, m_maxWidth);
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
}

void PageBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(childGeometry());
}

bool PageBody::event(QEvent* event)
{
    // The child's wishes are this widget's.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    else if (event->type() == QEvent::ChildPolished && static_cast<QChildEvent*>(event)->child() == m_child)
        takeHeightForWidth();
    return QWidget::event(event);
}
