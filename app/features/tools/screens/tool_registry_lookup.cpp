/*
 * Offers the tool registry through one object, by id and with ToolInfo values instead of pointers
 * into the table. The constructor takes the preferences and routes that opening a tool or its
 * sheet needs, and the members forward to free functions. An unknown id gives an empty result or a
 * task that ends at once.
 */
#include "features/tools/screens/tool_registry_lookup.h"

#include "features/tools/screens/tool_glyphs.h"
#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tools_for_this.h"

ToolRegistryLookup::ToolRegistryLookup(Preferences& preferences, const AppRoutes& routes)
    : m_preferences(preferences)
    , m_routes(routes)
{
}

ToolInfo ToolRegistryLookup::infoOf(const ToolDef& tool)
{
    return {tool.id, tool.title, tool.shortTitle, tool.subtitle, tool.icon, tool.color(),
        toolCategoryLabel(tool.category)};
}

std::optional<ToolInfo> ToolRegistryLookup::toolById(const QString& id) const
{
    // The leading :: is needed, since the member of the same name would otherwise be found first.
    const ToolDef* tool = ::toolById(id);
    if (!tool)
        return std::nullopt;
    return infoOf(*tool);
}

QWidget* ToolRegistryLookup::toolGlyph(const QString& id, int size, const QColor& colour) const
{
    return ::toolGlyph(id, size, colour);
}

QList<ToolInfo> ToolRegistryLookup::allTools() const
{
    QList<ToolInfo> out;
    for (const ToolDef& tool : kAllTools)
        out << infoOf(tool);
    return out;
}

QCoro::Task<> ToolRegistryLookup::openTool(QWidget* context, const QString& id) const
{
    const ToolDef* tool = ::toolById(id);
    if (!tool)
        co_return;
    // The entry lives in the constant table, so the reference holds across the wait.
    co_await ::openTool(context, *tool, m_preferences, m_routes);
}

QCoro::Task<> ToolRegistryLookup::showToolSheet(QWidget* context, const QString& id) const
{
    const ToolDef* tool = ::toolById(id);
    if (!tool)
        co_return;
    co_await ::showToolSheet(context, *tool, m_preferences, m_routes);
}

// Counts in the store passed in, not in the one given to the constructor.
int ToolRegistryLookup::toolsTriedCount(const Preferences& preferences) const { return ::toolsTriedCount(preferences); }
