#pragma once

#include "kit/ui/pressable_button.h"

#include <QMargins>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Preferences;
class QWidget;
struct AppRoutes;
struct ToolDef;

// Starts recording the use and shows a new page of the tool in a sheet 94 % as tall as context's
// navigator, over context's page; completes when the sheet is dismissed. Shows nothing when the
// page was gone by then, or while the tool's page is not built.
QCoro::Task<> showToolSheet(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes);

class ToolLookup;

// One tool as a capsule in its colour: glyph in the ink colour and the short title. Part:
// "toolChip.<id>".
class ToolChip final : public PressableButton
{
    Q_OBJECT
public:
    explicit ToolChip(const ToolDef& tool, QWidget* parent = nullptr);
    const ToolDef& tool() const { return m_tool; }
    // The tool's colour at lightness 0.72 on a dark theme, 0.34 on a light one.
    QColor ink() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ToolDef& m_tool;
};

// "Tools for this": up to four chips of the given tools (unknown ids skipped), each opening its
// tool in a tall sheet over the page; nothing at all when no id names a tool.
class ToolsForThis final : public QWidget
{
    Q_OBJECT
public:
    ToolsForThis(const ToolLookup& tools, const QStringList& toolIds, const QString& title,
        const QMargins& insets = QMargins(20, 10, 20, 10), QWidget* parent = nullptr);
    QList<ToolChip*> chips() const { return m_chips; }

private:
    QList<ToolChip*> m_chips;
};
