#pragma once

#include "kit/theme/theme.h"

#include <QEvent>
#include <QObject>

class QWidget;

// A theme for one page: kit widgets on and under the page paint with it instead of the process
// theme (a dark stage inside a light app). Dialogs, sheets and snack bars lie outside the page
// and keep the process theme. The override lives as long as the page or until clear().
class ThemeOverride : public QObject
{
    Q_OBJECT
public:
    // Makes page and everything under it follow theme; calling it again changes the theme.
    static void set(QWidget* page, const Theme& theme);
    // Back to the process theme.
    static void clear(QWidget* page);
    // The nearest override on w or above it, or null.
    static const Theme* above(const QWidget* w);

    // Sent to every widget under a page whose override changed; followTheme() answers it.
    static QEvent::Type changedEvent();
    // Whether any page has an override now (a cheap check before walking up).
    static bool anyActive();

    ~ThemeOverride() override;

private:
    ThemeOverride(QWidget* page, const Theme& theme);
    static void notifySubtree(QWidget* page);

    QWidget* m_page;
    Theme m_theme;
};
