#include "kit/furniture/page_body.h"

#include <QEvent>

#include <algorithm>

PageBody::PageBody(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("pageBody"));
    if (m_child)
        m_child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
}

QRect PageBody::childGeometry() const
{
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
    return QWidget::event(event);
}
