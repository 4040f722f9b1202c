#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class PageScope;
class QScrollArea;
class QVBoxLayout;
class SpaceHeader;
class TextController;
struct ToolDef;

// The Tools space: pinned tools, "Pick up again", then the five families, each led by the member
// opened last; the header's search replaces them with matching tools. It reloads the stored
// lists when the shell shows the space, after a tool it opened closes and after a preview; on
// the last two, the families keep their place on screen.
// Parts: "toolsHub.search" (the pill), "toolsHub.settings", "toolsHub.pinned", "toolsHub.recent",
// "toolsHub.family.<category>", "toolsHub.results", "toolsHub.noMatch", "toolTile.<id>".
class ToolsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit ToolsScreen(PageScope& scope, QWidget* parent = nullptr);
    ~ToolsScreen() override;

    bool isLoaded() const { return m_loaded; }
    QList<const ToolDef*> pinned() const { return m_pinned; }
    QList<const ToolDef*> recent() const { return m_recent; }
    SpaceHeader* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    // The family's lead, given the stored recent list (registry order breaks ties).
    static const ToolDef* leadOf(const QList<const ToolDef*>& family, const QStringList& recent);
    // Tools whose title, short title, subtitle or family label holds the trimmed query, any case.
    static QList<const ToolDef*> matches(const QString& query);

    // Reads the stored lists again and rebuilds.
    void load();

private:
    // Back from a tool or a preview the user is about to aim at the hub again: a section that
    // appears or goes above the families scrolls by its height, so no tile moves on screen.
    enum class Place { free, kept };
    void load(Place place);
    void rebuild(Place place = Place::free);
    QWidget* bench();
    QWidget* searchResults(const QString& trimmed);
    QWidget* wideTile(const ToolDef& tool);
    QWidget* compactGrid(const QList<const ToolDef*>& tools);
    QCoro::Task<> open(const ToolDef* tool);
    QCoro::Task<> preview(const ToolDef* tool);
    void openSettings();

    PageScope& m_scope;
    SpaceHeader* m_header;
    TextController* m_search;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    QString m_query;
    bool m_loaded = false;
    QList<const ToolDef*> m_pinned;
    QList<const ToolDef*> m_recent;
    int m_lastTab = -1;
};
