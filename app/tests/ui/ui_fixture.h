#pragma once

#include "core/clock.h"
#include "kit/theme/theme.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class Navigator;
class RootOverlay;
class SnackBarHost;

// The classic light theme of the default accent; the themes the review pictures use.
Theme classicLight();
Theme classicDark();
Theme packTheme(const char* packId);

// Delivers posted events and deletes what deleteLater() queued.
void settle();

// Every QLabel under root that does not show its text as plain text.
QStringList richLabels(const QWidget* root);

// A shown window composed as the root application composes it (a navigator with a first page,
// a snack-bar host and the root overlay above), with reduced motion, a manual clock at
// 2026-12-20 12:00 local time and the classic light theme.
class UiTest : public ::testing::Test
{
public:
    UiTest();
    ~UiTest() override;

    // A page widget named name, pushed without waiting.
    QWidget* pushPage(const QString& name);
    // The frame widget of the route named name ("route.<name>").
    QWidget* frameOf(const QString& routeName) const;

    ManualClock clock;
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    RootOverlay* overlay;
    QWidget* firstPage;
};
