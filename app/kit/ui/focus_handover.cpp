/*
 * Carries keyboard focus across a rebuild by object name. The constructor notes the focused
 * widget's name and parks the focus; land() shows the new widgets first, then looks for that name
 * among the visible ones.
 */
#include "kit/ui/focus_handover.h"

#include <QApplication>

FocusHandover::FocusHandover(QWidget* holder, const QList<QWidget*>& old) : m_holder(holder)
{
    QWidget* focus = QApplication::focusWidget();
    if (!holder || !focus)
        return;
    for (QWidget* w : old) {
        // isAncestorOf() is false for the widget itself, hence the separate comparison.
        if (w && (w == focus || w->isAncestorOf(focus))) {
            m_hadFocus = true;
            m_focusName = focus->objectName();
            holder->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FocusHandover::land(const QList<QWidget*>& fresh)
{
    if (!m_holder)
        return;
    // Widgets the page hid on purpose stay hidden.
    for (QWidget* w : fresh)
        if (w && w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    // A widget without a name cannot be matched, so the focus stays on the holder.
    if (!m_hadFocus || m_focusName.isEmpty())
        return;
    for (QWidget* w : fresh) {
        if (!w)
            continue;
        QWidget* twin = w->objectName() == m_focusName ? w : w->findChild<QWidget*>(m_focusName);
        if (twin && twin->isVisible()) {
            twin->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
