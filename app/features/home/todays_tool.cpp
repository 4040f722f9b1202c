/*
 * Chooses one tool for the day and builds the Home card that offers it. refresh() passes the
 * registry's tools, the stored list of recent ones and the clock's day to todaysTool(), which
 * consults a process-wide memo before it picks by day number. The card takes its colours, texts
 * and icon from the result, and a tap opens that tool by its id.
 */
#include "features/home/todays_tool.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TodaysToolMemo& todaysToolMemo()
{
    // Made on the first call and shared by all callers, so a card built anew on the same day finds
    // the earlier choice.
    static TodaysToolMemo memo;
    return memo;
}

std::optional<ToolInfo> todaysTool(const QList<ToolInfo>& tools, const QStringList& recent, qint64 b)
{
    TodaysToolMemo& memo = todaysToolMemo();
    // The id is tested too, since a fresh memo has day 0 and would otherwise count as set for b =
    // 0. When the remembered tool is no longer in the list, the code goes on to pick and remember
    // another.
    if (memo.day == b && !memo.toolId.isEmpty()) {
        for (const ToolInfo& tool : tools) {
            if (tool.id == memo.toolId)
                return tool;
        }
    }
    QList<ToolInfo> pool;
    for (const ToolInfo& tool : tools) {
        if (!recent.contains(tool.id))
            pool << tool;
    }
    if (pool.isEmpty())
        pool = tools;
    if (pool.isEmpty())
        return std::nullopt;
    const qint64 n = pool.size();
    // With five tools, two of them recent, n is 3 and b = 20 gives index 2, the third tool left.
    // The second reduction keeps a negative b in range.
    const ToolInfo& tool = pool.at(int(((b % n) + n) % n));
    memo = {b, tool.id};
    return tool;
}

TodaysTool::TodaysTool(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.trytool"));
    refresh();
}

void TodaysTool::refresh()
{
    QVBoxLayout* column = clearContent();
    // A missing preference counts as no recent tools, which leaves the whole list to choose from.
    const auto tool = todaysTool(scope().toolLookup().allTools(),
        scope().preferences().getStringList(QStringLiteral("tools.recent")).value_or(QStringList()),
        home_day::dayNumber(scope().clock().now()));
    if (!tool) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 16, 0, 0);
    const QColor c = tool->color;
    auto* card = new HomePanel(
        20, [c] { return withOpacity(c, 0.22); }, [c] { return withOpacity(c, 0.30); }, [c] { return withOpacity(c, 0.08); });
    card->setObjectName(QStringLiteral("todaysTool.card"));
    card->setAccessibleName(tool->title);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 14, 12, 14);
    inner->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new IconLabel(QStringLiteral("home_repair_service"), 16, c));
    TextStyle label = uiTheme().text.labelSmall;
    label.weight = 800;
    label.letterSpacing = 1.1;
    top->addWidget(homeText(QStringLiteral("todaysTool.label"), QStringLiteral("HAVE YOU TRIED…"), label, c), 1);
    inner->addLayout(top);
    inner->addSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* square = new HomePanel(12, [c] { return c; });
    square->setFixedSize(44, 44);
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(new IconLabel(tool->iconName, 24, Qt::white), 0, Qt::AlignCenter);
    row->addWidget(square, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle title = uiTheme().text.titleMedium;
    title.weight = 700;
    texts->addWidget(homeText(QStringLiteral("todaysTool.title"), tool->title, title, uiColours().onSurface));
    texts->addWidget(homeText(QStringLiteral("todaysTool.subtitle"), tool->subtitle, uiTheme().text.bodySmall,
        uiColours().onSurfaceVariant, 2));
    row->addLayout(texts, 1);
    row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 22, &ColorScheme::onSurfaceVariant), 0, Qt::AlignVCenter);
    inner->addLayout(row);
    // Copied because the click comes after refresh() has returned and its local tool is gone.
    const QString id = tool->id;
    card->setOnClick([this, id]() { scope().toolLookup().openTool(this, id); });
    column->addWidget(card);
    setEmpty(false);
}
