// The Qt lifecycle: leaving the active state is one inactive(), coming back one resumed().
#include "core/app_lifecycle.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(QtAppLifecycleTest, ReportsOnlyLeavingAndReturning)
{
    QtAppLifecycle lifecycle;
    QStringList events;
    QObject::connect(&lifecycle, &AppLifecycle::inactive, [&]() { events << QStringLiteral("inactive"); });
    QObject::connect(&lifecycle, &AppLifecycle::resumed, [&]() { events << QStringLiteral("resumed"); });

    // From a known state: active.
    lifecycle.onStateChanged(Qt::ApplicationActive);
    events.clear();

    lifecycle.onStateChanged(Qt::ApplicationInactive);
    lifecycle.onStateChanged(Qt::ApplicationHidden);
    lifecycle.onStateChanged(Qt::ApplicationSuspended);
    lifecycle.onStateChanged(Qt::ApplicationActive);
    lifecycle.onStateChanged(Qt::ApplicationActive);
    lifecycle.onStateChanged(Qt::ApplicationHidden);

    EXPECT_EQ(events,
        (QStringList{QStringLiteral("inactive"), QStringLiteral("resumed"), QStringLiteral("inactive")}));
}

} // namespace
