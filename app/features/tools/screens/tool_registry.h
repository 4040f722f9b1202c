#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class Preferences;
class QWidget;
struct AppRoutes;

// The families of the Tools space, in the hub's order.
enum class ToolCategory { tuneTime, chordsKeys, write, voice, groove };

QString toolCategoryLabel(ToolCategory category);
QColor toolCategoryColor(ToolCategory category);
inline constexpr std::array<ToolCategory, 5> kToolCategories{ToolCategory::tuneTime, ToolCategory::chordsKeys,
    ToolCategory::write, ToolCategory::voice, ToolCategory::groove};

using ToolStatus = std::optional<QString> (*)(const Preferences&);

// One tool of the registry; its page comes from AppRoutes::toolScreens under its id.
struct ToolDef
{
    QString id;
    QString title;
    QString shortTitle;
    QString subtitle;
    QString icon; // an icon-font glyph name
    ToolCategory category;
    ToolStatus status = nullptr; // none for tools without a status line

    QColor color() const { return toolCategoryColor(category); }
};

// The fifteen tools, in the order every list shows them.
extern const std::array<ToolDef, 15> kAllTools;

inline const QString kToolsRecentKey = QStringLiteral("tools.recent");
inline const QString kToolsUsedKey = QStringLiteral("tools.used");
inline const QString kToolsPinnedKey = QStringLiteral("tools.pinned");
inline constexpr int kRecentToolsLimit = 8;

// The tool with exactly this id, or nullptr.
const ToolDef* toolById(const QString& id);
QList<const ToolDef*> toolsInCategory(ToolCategory category);

// Puts id first in tools.recent (at most 8) and appends it to tools.used on its first use.
QCoro::Task<> recordToolUse(Preferences& preferences, QString id);
// Flips the pin; true when the tool is pinned now.
QCoro::Task<bool> toggleToolPinned(Preferences& preferences, QString id);
bool isToolPinned(const Preferences& preferences, const QString& id);
// Ids that name no tool are skipped but never removed from the stored lists.
QList<const ToolDef*> pinnedToolsFrom(const Preferences& preferences);
// At most four, most recent first.
QList<const ToolDef*> recentToolsFrom(const Preferences& preferences, const QSet<QString>& exclude);
int toolsTriedCount(const Preferences& preferences);

// The tool's page from the routes, made under parent, or nullptr while that tool's page is not built.
QWidget* makeToolPage(const AppRoutes& routes, const QString& id, QWidget* parent = nullptr);
// Starts recording the use, pushes the tool's page on context's navigator and completes when it
// is popped. Without a page for the tool it records nothing and completes at once.
QCoro::Task<> openTool(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes);
