#pragma once

#include "features/home/home_card.h"
#include "kit/furniture/tool_lookup.h"

#include <QStringList>

#include <optional>

// The day's tool, kept for the life of the process so that opening it (which makes it recent)
// does not swap it for another on the same day.
struct TodaysToolMemo {
    qint64 day = 0;
    QString toolId; // empty: nothing chosen yet
};
TodaysToolMemo& todaysToolMemo();

// The tool of day b: the memo's when it holds day b and a known tool; otherwise pool[b mod size],
// the pool being the tools not in recent (all tools when every one is recent); the memo is then
// set. nullopt when the registry is empty.
std::optional<ToolInfo> todaysTool(const QList<ToolInfo>& tools, const QStringList& recent, qint64 b);

// "Today's tool": one tool a day the user has not opened lately.
class TodaysTool final : public HomeCard
{
    Q_OBJECT
public:
    explicit TodaysTool(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;
};
