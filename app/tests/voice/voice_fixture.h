#pragma once

#include "tools_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <functional>

// Work that finishes on another thread (preference writes, sound preparation) resumes the page
// through the event loop; this runs it until done holds.
inline void settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settleEvents();
}

inline void clickPart(QWidget* root, const QString& name)
{
    auto* widget = root->findChild<QWidget*>(name);
    ASSERT_TRUE(widget) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
    settleEvents();
}

// The text of a shown label, or "<hidden>".
inline QString shownText(const QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QStringLiteral("<hidden>");
}
