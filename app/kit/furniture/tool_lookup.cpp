/*
 * Answers each registry query with nothing: no tool, a null glyph, an empty list, a zero count,
 * and tasks that finish without opening anything.
 */
#include "kit/furniture/tool_lookup.h"

std::optional<ToolInfo> NoToolLookup::toolById(const QString&) const { return std::nullopt; }

QWidget* NoToolLookup::toolGlyph(const QString&, int, const QColor&) const { return nullptr; }

QList<ToolInfo> NoToolLookup::allTools() const { return {}; }

QCoro::Task<> NoToolLookup::openTool(QWidget*, const QString&) const { co_return; }

QCoro::Task<> NoToolLookup::showToolSheet(QWidget*, const QString&) const { co_return; }

int NoToolLookup::toolsTriedCount(const Preferences&) const { return 0; }
