#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Preferences;
class QWidget;

// What the page frames need of one tool of the tool registry.
struct ToolInfo
{
    QString id{};
    QString title{};
    QString shortTitle{};
    QString subtitle{}; // the one-line blurb
    QString iconName{}; // a glyph of the icon font
    QColor color{}; // the accent colour of the tool's category
    QString categoryLabel{}; // the family's label, "Tune & time" …
    bool operator==(const ToolInfo&) const = default;
};

// The tool registry as the page furniture reads it. The registry itself comes with the tools;
// until then the scope holds NoToolLookup.
class ToolLookup
{
public:
    virtual ~ToolLookup() = default;
    // The tool whose id equals id exactly; nullopt when no tool has it.
    virtual std::optional<ToolInfo> toolById(const QString& id) const = 0;
    // A new square widget of size × size holding the tool's drawn glyph in colour; nullptr for an
    // id without a glyph. The caller owns it.
    virtual QWidget* toolGlyph(const QString& id, int size, const QColor& colour) const = 0;
    // Every tool, in registry order.
    virtual QList<ToolInfo> allTools() const = 0;
    // Records the use, then pushes the tool's page on the navigator nearest context; completes
    // when that page is popped. Does nothing for an unknown id or a tool whose page is not built.
    virtual QCoro::Task<> openTool(QWidget* context, const QString& id) const = 0;
    // Records the use, then shows the tool in a tall sheet over context's page; completes when
    // the sheet is dismissed.
    virtual QCoro::Task<> showToolSheet(QWidget* context, const QString& id) const = 0;
    // How many registry tools were ever opened.
    virtual int toolsTriedCount(const Preferences& preferences) const = 0;
};

// A registry that knows no tool, so every frame shows its no-tool form.
class NoToolLookup final : public ToolLookup
{
public:
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString& id, int size, const QColor& colour) const override;
    QList<ToolInfo> allTools() const override;
    QCoro::Task<> openTool(QWidget* context, const QString& id) const override;
    QCoro::Task<> showToolSheet(QWidget* context, const QString& id) const override;
    int toolsTriedCount(const Preferences& preferences) const override;
};
