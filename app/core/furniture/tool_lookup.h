#pragma once

#include <QColor>
#include <QString>

#include <optional>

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
};

// A registry that knows no tool, so every frame shows its no-tool form.
class NoToolLookup final : public ToolLookup
{
public:
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString& id, int size, const QColor& colour) const override;
};
