/*
 * Builds the tools hub: a header with a search field above a scrolling column that holds either
 * the bench of sections or the search results. A new query or a load ends in rebuild(), which
 * discards the old content and makes new widgets from m_query, m_pinned, m_recent and the
 * preferences. load() refreshes the pinned and recent lists first; it runs once after
 * construction, when the shell switches to this tab, and when a tool or its preview closes.
 * Place::kept asks rebuild() to hold the families in place on screen while the sections above them
 * change height.
 */
#include "features/tools/screens/tools_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/tools/screens/compact_tool_grid.h"
#include "features/tools/screens/tool_preview_sheet.h"
#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tool_tile.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/furniture/shell_state.h"
#include "kit/furniture/space_header.h"
#include "kit/furniture/text_controller.h"
#include "kit/ui/focus_handover.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Compared with ShellState's tab index to notice a switch to this hub, so it must follow the
// shell's numbering of its tabs.
constexpr int kToolsSpace = 3;

// The keys go into object names, and rebuild() finds its scroll anchor by one of them. The switch
// has no default, so a compiler can warn about an unhandled category; a value outside the enum
// gives an empty key.
const char* categoryKey(ToolCategory category)
{
    switch (category) {
    case ToolCategory::tuneTime: return "tuneTime";
    case ToolCategory::chordsKeys: return "chordsKeys";
    case ToolCategory::write: return "write";
    case ToolCategory::voice: return "voice";
    case ToolCategory::groove: return "groove";
    }
    return "";
}

QWidget* sectionHeader(const QString& icon, const QString& label, const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconLabel(icon, 18, &ColorScheme::onSurfaceVariant));
    layout->addWidget(new SectionLabel(label), 1);
    return row;
}

class Dot final : public QWidget
{
public:
    explicit Dot(QColor colour)
        : m_colour(colour)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

QWidget* familyHeader(ToolCategory category, int count)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("toolsHub.familyHeader.") + QLatin1String(categoryKey(category)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Dot(toolCategoryColor(category)));
    auto* label = new SectionLabel(toolCategoryLabel(category));
    layout->addWidget(label, 1);
    auto* number = new TextLabel(QString::number(count), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    number->setObjectName(QStringLiteral("toolsHub.familyCount"));
    layout->addWidget(number);
    return row;
}

} // namespace

ToolsScreen::ToolsScreen(PageScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_search(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("toolsHub"));
    auto* layout = new QVBoxLayout(this);
    // The list ends above the strip the shell's create button reaches into, so no tool lies under it.
    layout->setContentsMargins(0, 0, 0, kCreateButtonRise);
    layout->setSpacing(0);

    auto* gear = new IconButton(QStringLiteral("settings"), QStringLiteral("Settings"));
    gear->setObjectName(QStringLiteral("toolsHub.settings"));
    connect(gear, &QAbstractButton::clicked, this, [this] { openSettings(); });
    BannerSearchPillParts pill;
    pill.hint = QStringLiteral("Search tools");
    pill.controller = m_search;
    pill.onChange = [this](const QString& text) {
        m_query = text;
        rebuild();
    };
    // rebuild() reads m_query and not the controller, so both are emptied before it runs.
    pill.onClear = [this] {
        m_search->clear();
        m_query.clear();
        rebuild();
    };
    auto* searchPill = new BannerSearchPill(pill);
    searchPill->setObjectName(QStringLiteral("toolsHub.search"));
    SpaceHeaderParts header;
    header.spaceId = QStringLiteral("tools");
    header.title = QStringLiteral("Tools");
    header.iconName = QStringLiteral("handyman");
    header.subtitle = QStringLiteral("%1 tools · tuner to Loop Lab, one tap away").arg(kAllTools.size());
    header.actions = {gear};
    header.searchPill = searchPill;
    m_header = new SpaceHeader(scope, header);
    layout->addWidget(m_header);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("toolsHub.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* body = new PageBody(holder, 780);
    body->setContentsMargins(0, 0, 0, 0);
    holder->setContentsMargins(20, 16, 20, 120);
    m_scroll->setWidget(body);
    layout->addWidget(m_scroll, 1);
    // Whatever the page shows starts at the top at its own height; the room left stays below it.
    m_column->addStretch(1);

    // This first bench is there at once; the load posted below replaces it with one that has the
    // pinned and recent tools and the status pills.
    rebuild();
    m_lastTab = ShellState::instance().tabIndex();
    connect(&ShellState::instance(), &ShellState::changed, this, [this] {
        const int tab = ShellState::instance().tabIndex();
        // True only on the step from another tab: 1 to 3 loads, while a change reported with the
        // tab still at 3 does not.
        const bool became = tab == kToolsSpace && m_lastTab != kToolsSpace;
        m_lastTab = tab;
        if (became)
            load();
    });
    // The first load runs once the hub is in place, as a reload does.
    QTimer::singleShot(0, this, [this] { load(); });
}

ToolsScreen::~ToolsScreen() = default;

// Picks the family's tool that stands earliest in recent, for the wide tile. The rank is the index
// in recent, or recent.size() + 1 when absent. With recent b, x, a and family c, a, b, the ranks
// are 4, 2 and 0, so b leads. Ties keep the earlier tool, so with an empty recent list the first
// of the family leads. An empty family gives null, and bench() dereferences the result, so each
// category needs at least one tool.
const ToolDef* ToolsScreen::leadOf(const QList<const ToolDef*>& family, const QStringList& recent)
{
    const ToolDef* lead = nullptr;
    qsizetype best = 0;
    for (const ToolDef* tool : family) {
        const qsizetype at = recent.indexOf(tool->id);
        const qsizetype rank = at < 0 ? recent.size() + 1 : at;
        if (!lead || rank < best) {
            lead = tool;
            best = rank;
        }
    }
    return lead;
}

// Finds the query as a substring of the title, short title, subtitle or category label, ignoring
// case, and keeps the order of kAllTools, into which the result points. An empty query would match
// every tool, but rebuild() shows the bench in that case.
QList<const ToolDef*> ToolsScreen::matches(const QString& query)
{
    const QString q = query.trimmed().toLower();
    QList<const ToolDef*> out;
    for (const ToolDef& tool : kAllTools) {
        if (tool.title.toLower().contains(q) || tool.shortTitle.toLower().contains(q)
            || tool.subtitle.toLower().contains(q) || toolCategoryLabel(tool.category).toLower().contains(q))
            out << &tool;
    }
    return out;
}

void ToolsScreen::load() { load(Place::free); }

void ToolsScreen::load(Place place)
{
    const Preferences& prefs = m_scope.preferences();
    m_pinned = pinnedToolsFrom(prefs);
    QSet<QString> pinnedIds;
    for (const ToolDef* tool : std::as_const(m_pinned))
        pinnedIds.insert(tool->id);
    m_recent = recentToolsFrom(prefs, pinnedIds);
    // Set before the rebuild, so that wideTile() already asks for the status texts in this pass.
    m_loaded = true;
    rebuild(place);
}

void ToolsScreen::rebuild(Place place)
{
    // The first family is the anchor because the pinned and recent sections above it are what may
    // grow, shrink or vanish after a load.
    const QString anchorName = QStringLiteral("toolsHub.family.") + QLatin1String(categoryKey(kToolCategories[0]));
    // A load leaves m_query alone and each change of it rebuilds at once, so for a load this also
    // tells what the current content is.
    const bool benchBefore = m_query.trimmed().isEmpty();
    // Only a hub on screen has a place to keep; a hidden one is laid out when it shows.
    QWidget* anchorBefore = place == Place::kept && isVisible() && m_content && benchBefore
        ? m_content->findChild<QWidget*>(anchorName)
        : nullptr;
    const int anchorWas = anchorBefore ? anchorBefore->y() : 0;
    FocusHandover handover(this, {m_content.data()});
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        // Deferred, because a tile's own tap or hold handler can still be running when the reload
        // it led to gets here.
        m_content->deleteLater();
    }
    const QString trimmed = m_query.trimmed();
    m_content = trimmed.isEmpty() ? bench() : searchResults(trimmed);
    m_column->insertWidget(0, m_content);
    handover.land({m_content.data()});
    if (!anchorBefore || !trimmed.isEmpty())
        return;
    // Laid out and sized now rather than on the next pass, so the scroll moves in the same step as
    // the sections and nothing shows in between.
    m_column->activate();
    // The scroll area answers this event by resizing its widget and its scroll range. Without it,
    // setValue() below would be cut to the range of the old content.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
    if (m_content->layout())
        m_content->layout()->activate();
    QWidget* anchor = m_content->findChild<QWidget*>(anchorName);
    // If a recent section of 180 px appears above the families, the anchor moves from 0 to 180 and
    // a scroll value of 300 becomes 480, so the families stay where they were on screen. The
    // scroll bar limits the value to its range.
    const int shift = anchor ? anchor->y() - anchorWas : 0;
    if (shift != 0)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() + shift);
}

QWidget* ToolsScreen::wideTile(const ToolDef& tool)
{
    ToolTileParts parts;
    parts.toolId = tool.id;
    parts.icon = tool.icon;
    parts.title = tool.title;
    parts.subtitle = tool.subtitle;
    parts.color = tool.color();
    if (m_loaded && tool.status)
        parts.status = tool.status(m_scope.preferences());
    const ToolDef* def = &tool;
    parts.onTap = [this, def] { fireAndForget(open(def)); };
    parts.onLongPress = [this, def] { fireAndForget(preview(def)); };
    return new ToolTile(parts);
}

QWidget* ToolsScreen::compactGrid(const QList<const ToolDef*>& tools)
{
    QList<QWidget*> tiles;
    for (int i = 0; i < tools.size(); ++i) {
        const ToolDef* def = tools[i];
        ToolTileParts parts;
        parts.toolId = def->id;
        parts.icon = def->icon;
        parts.title = def->shortTitle;
        parts.subtitle = def->subtitle;
        parts.color = def->color();
        parts.compact = true;
        // Each tile waits 30 ms longer than the one before, up to a limit: tile 0 gets 0 and shows
        // at once, tile 3 gets 90, and tile 6 and those after it get 180, so a long grid does not
        // trickle in.
        parts.appearDelayMs = int(120 * 0.25 * std::min(i, 6));
        parts.onTap = [this, def] { fireAndForget(open(def)); };
        parts.onLongPress = [this, def] { fireAndForget(preview(def)); };
        tiles << new ToolTile(parts);
    }
    // Grows with the text scale to make room for the titles: 1.0 gives 104, the compact tile's own
    // height, 1.3 gives 135, and 2.0 is held at 1.6 and gives 166. A scale below 1.0 keeps 104.
    const int height = int(std::lround(104 * std::clamp(textScaleFactor(), 1.0, 1.6)));
    return new CompactToolGrid(tiles, height);
}

QWidget* ToolsScreen::bench()
{
    auto* bench = new QWidget;
    bench->setObjectName(QStringLiteral("toolsHub.bench"));
    auto* column = new QVBoxLayout(bench);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto section = [&](const QString& icon, const QString& label, const QString& name,
                             const QList<const ToolDef*>& tools) {
        auto* box = new QWidget;
        box->setObjectName(name);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 24);
        boxColumn->setSpacing(12);
        boxColumn->addWidget(sectionHeader(icon, label, name + QStringLiteral(".header")));
        boxColumn->addWidget(compactGrid(tools));
        column->addWidget(box);
    };
    if (!m_pinned.isEmpty())
        section(QStringLiteral("star"), QStringLiteral("Pinned"), QStringLiteral("toolsHub.pinned"), m_pinned);
    if (!m_recent.isEmpty())
        section(QStringLiteral("history"), QStringLiteral("Pick up again"), QStringLiteral("toolsHub.recent"), m_recent);

    // Leads are ranked by the stored list itself and not by m_recent, which was read with the
    // pinned ids. A pinned or recent tool also still shows in its family below.
    const QStringList recent =
        m_loaded ? m_scope.preferences().getStringList(kToolsRecentKey).value_or(QStringList()) : QStringList();
    for (ToolCategory category : kToolCategories) {
        const QList<const ToolDef*> family = toolsInCategory(category);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("toolsHub.family.") + QLatin1String(categoryKey(category)));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 24);
        boxColumn->setSpacing(0);
        boxColumn->addWidget(familyHeader(category, int(family.size())));
        boxColumn->addSpacing(12);
        const ToolDef* lead = leadOf(family, recent);
        QList<const ToolDef*> others = family;
        others.removeOne(lead);
        boxColumn->addWidget(wideTile(*lead));
        // A single leftover gets a wide tile instead of a grid of one. A family of two is thus two
        // wide tiles, and a family of four is one wide tile above a grid of three.
        if (others.size() == 1) {
            boxColumn->addSpacing(8);
            boxColumn->addWidget(wideTile(*others.first()));
        } else if (!others.isEmpty()) {
            boxColumn->addSpacing(8);
            boxColumn->addWidget(compactGrid(others));
        }
        column->addWidget(box);
    }
    return bench;
}

QWidget* ToolsScreen::searchResults(const QString& trimmed)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<const ToolDef*> found = matches(trimmed);
    if (found.isEmpty()) {
        box->setObjectName(QStringLiteral("toolsHub.noMatch"));
        column->addSpacing(40);
        column->addWidget(new IconLabel(QStringLiteral("search_off"), 44, &ColorScheme::onSurfaceVariant), 0,
            Qt::AlignHCenter);
        column->addSpacing(12);
        auto* text = new TextLabel(QStringLiteral("No tool matches \u201C") + trimmed + QStringLiteral("\u201D."),
            &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
        text->setObjectName(QStringLiteral("toolsHub.noMatchText"));
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        return box;
    }
    box->setObjectName(QStringLiteral("toolsHub.results"));
    const QString label = QStringLiteral("%1 %2").arg(found.size()).arg(
        found.size() == 1 ? QStringLiteral("tool") : QStringLiteral("tools"));
    column->addWidget(sectionHeader(QStringLiteral("search"), label, QStringLiteral("toolsHub.results.header")));
    column->addSpacing(12);
    for (const ToolDef* tool : found) {
        column->addWidget(wideTile(*tool));
        column->addSpacing(8);
    }
    return box;
}

QCoro::Task<> ToolsScreen::open(const ToolDef* tool)
{
    // The screen may be destroyed while the tool is open, so the guarded pointer is checked before
    // any member is touched. The reload picks up what the visit changed in pins, recent tools or
    // status.
    QPointer<QWidget> self = this;
    co_await openTool(this, *tool, m_scope.preferences(), m_scope.routes());
    if (isStillShown(self))
        load(Place::kept);
}

QCoro::Task<> ToolsScreen::preview(const ToolDef* tool)
{
    QPointer<QWidget> self = this;
    const Preferences* loaded = m_loaded ? &m_scope.preferences() : nullptr;
    const bool chosen = co_await showToolPreviewSheet(this, *tool, m_scope.preferences(), loaded);
    if (!isStillShown(self))
        co_return;
    // open() reloads by itself when the tool closes, so just the other branch loads here.
    if (chosen)
        co_await open(tool);
    else
        load(Place::kept);
}

void ToolsScreen::openSettings()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !m_scope.routes().settings)
        return;
    // Navigator and page are passed as arguments and not captured: arguments are copied into the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone once
    // this statement ends. The page is built only after both checks, so none is made without a
    // navigator to show it.
    fireAndForget([](Navigator* nav, QWidget* page) -> QCoro::Task<> {
        co_await nav->pushPage(page, QStringLiteral("settings"));
    }(navigator, m_scope.routes().settings()));
}
