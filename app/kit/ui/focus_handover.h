#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Part of a page rebuilt under the user's hand (a mode picked, a dialog closed): hiding a focused
// widget would pass the focus down the page, and a scroll area scrolls to wherever it lands. The
// handover parks the focus on holder before the old widgets go and gives it to the new widget of
// the same name once the new ones are in; it also shows them at once, so the page is never laid
// out without them (a shorter page would pull its scroll position up).
class FocusHandover final
{
public:
    // Before the old widgets are hidden.
    FocusHandover(QWidget* holder, const QList<QWidget*>& old);
    // After the new widgets are in their layout.
    void land(const QList<QWidget*>& fresh);

private:
    QPointer<QWidget> m_holder;
    bool m_hadFocus = false;
    QString m_focusName;
};
