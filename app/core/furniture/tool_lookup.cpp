/*
 * Answers each lookup with "not found" and creates no widget.
 */
#include "core/furniture/tool_lookup.h"

std::optional<ToolInfo> NoToolLookup::toolById(const QString&) const { return std::nullopt; }

QWidget* NoToolLookup::toolGlyph(const QString&, int, const QColor&) const { return nullptr; }
