#pragma once

#include "kit/furniture/tool_lookup.h"

struct AppRoutes;
struct ToolDef;

// The tool registry as the rest of the app reaches it; installed in the app scope at start-up.
class ToolRegistryLookup final : public ToolLookup
{
public:
    // Both must outlive the lookup; the routes are read when a tool opens, so tools registered
    // later still open.
    ToolRegistryLookup(Preferences& preferences, const AppRoutes& routes);

    static ToolInfo infoOf(const ToolDef& tool);

    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString& id, int size, const QColor& colour) const override;
    QList<ToolInfo> allTools() const override;
    QCoro::Task<> openTool(QWidget* context, const QString& id) const override;
    QCoro::Task<> showToolSheet(QWidget* context, const QString& id) const override;
    int toolsTriedCount(const Preferences& preferences) const override;

private:
    Preferences& m_preferences;
    const AppRoutes& m_routes;
};
