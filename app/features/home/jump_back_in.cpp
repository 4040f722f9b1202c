/*
 * Fills the card that leads back to unfinished work. resumeRows() collects up to three rows, in
 * this order: the last place visited, the most recently updated unfinished demo, and a gig; a demo
 * or gig the last place already points at is not offered twice. A row carries a function that
 * makes its pages, so no page is built until the row is clicked. The card keeps the last location
 * in m_last and rebuilds its rows when notes, projects, setlists or the shell's state change.
 */
#include "features/home/jump_back_in.h"

#include "kit/furniture/app_routes.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/shell_state.h"
#include "core/preferences.h"
#include "kit/ui/icon_label.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/ui_theme.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString orUntitled(const QString& text, const QString& untitled)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? untitled : t;
}

// Turns the stored location into a row, or nothing when its item no longer exists, when a song or
// demo is finished, or when the kind is unknown. The lambdas hold the routes by reference, so the
// scope's routes must outlive the rows.
std::optional<ResumeRow> resolve(const ShellScope& scope, const LastLocation& last)
{
    const AppRoutes& routes = scope.routes();
    if (last.kind == QLatin1String("song")) {
        auto note = scope.notes().byId(last.id);
        if (!note || note->finished)
            return std::nullopt;
        return ResumeRow{QStringLiteral("edit_note"), QStringLiteral("Continue writing"), songDisplayTitle(*note),
            [&routes, note]() -> QList<QWidget*> {
                return {routes.songEditor ? routes.songEditor(note, QString(), false) : nullptr};
            }};
    }
    if (last.kind == QLatin1String("demo")) {
        auto project = scope.performances().byId(last.id);
        if (!project || project->finished)
            return std::nullopt;
        const QString id = project->id;
        return ResumeRow{QStringLiteral("graphic_eq"), QStringLiteral("Continue in the Studio"),
            orUntitled(project->title, QStringLiteral("Untitled demo")), [&routes, id]() -> QList<QWidget*> {
                return {routes.demoProject ? routes.demoProject(id) : nullptr};
            }};
    }
    if (last.kind == QLatin1String("setlist")) {
        auto setlist = scope.setlists().setlistById(last.id);
        if (!setlist)
            return std::nullopt;
        return ResumeRow{QStringLiteral("queue_music"), QStringLiteral("Back to the setlist"),
            orUntitled(setlist->name, QStringLiteral("Untitled setlist")), [&routes, setlist]() -> QList<QWidget*> {
                return {routes.setlistPage ? routes.setlistPage(setlist) : nullptr};
            }};
    }
    if (last.kind == QLatin1String("stage")) {
        // A stage location names two things: id is the setlist and songId the song on stage. The
        // song is required; the setlist may be gone, and the row is then offered without its page.
        if (!last.songId)
            return std::nullopt;
        auto song = scope.setlists().songById(*last.songId);
        if (!song)
            return std::nullopt;
        auto setlist = scope.setlists().setlistById(last.id);
        return ResumeRow{QStringLiteral("mic_external_on"), QStringLiteral("Back on stage"), song->title,
            [&routes, song, setlist]() -> QList<QWidget*> {
                QList<QWidget*> pages;
                // The setlist page is listed before the stage view, keeping the order in which one
                // leads to the other.
                if (setlist && routes.setlistPage)
                    pages << routes.setlistPage(setlist);
                if (routes.stageView)
                    pages << routes.stageView(song, setlist, false, {});
                return pages;
            }};
    }
    return std::nullopt;
}

QWidget* rowWidget(const ResumeRow& row, int index)
{
    auto* panel = new HomePanel(20, [] { return withOpacity(uiColours().primaryContainer, 0.45); });
    panel->setObjectName(QStringLiteral("jumpBackIn.row.%1").arg(index));
    // Uses the caption as written; the upper-case form is for display alone.
    panel->setAccessibleName(row.caption + QStringLiteral(": ") + row.title);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    auto* badge = new HomePanel(12, [] { return withOpacity(uiColours().primary, 0.16); });
    badge->setFixedSize(40, 40);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IconLabel(row.icon, 22, &ColorScheme::primary), 0, Qt::AlignCenter);
    line->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle captionStyle = uiTheme().text.labelSmall;
    captionStyle.weight = 800;
    captionStyle.letterSpacing = 0.8;
    texts->addWidget(homeText(QStringLiteral("jumpBackIn.caption"), row.caption.toUpper(), captionStyle,
        uiColours().onSurfaceVariant));
    texts->addWidget(homeText(QStringLiteral("jumpBackIn.title"), row.title, textStyle(15, 700), uiColours().onSurface, 2));
    line->addLayout(texts, 1);
    line->addWidget(new IconLabel(QStringLiteral("chevron_right"), 22, &ColorScheme::onSurfaceVariant), 0,
        Qt::AlignVCenter);
    // Copied out because the row belongs to a list that is gone by the time of a click.
    const auto pages = row.pages;
    panel->setOnClick([panel, pages]() { home_nav::pushPages(panel, pages()); });
    return panel;
}

} // namespace

// Works from its arguments alone: the last location and the time are passed in, so the same scope
// contents give the same rows.
QList<ResumeRow> resumeRows(const ShellScope& scope, const std::optional<LastLocation>& last, const LocalDateTime& now)
{
    QList<ResumeRow> rows;
    if (last) {
        if (auto row = resolve(scope, *last))
            rows << *row;
    }

    std::shared_ptr<PerformanceProject> demo;
    for (const auto& project : scope.performances().projects()) {
        // The strict comparison keeps the first of two demos updated at the same moment.
        if (!project->finished && (!demo || project->updatedAt > demo->updatedAt))
            demo = project;
    }
    // Compares kind as well as id, since an id is meaningful just within its kind.
    if (demo && !(last && last->kind == QLatin1String("demo") && last->id == demo->id)) {
        const AppRoutes& routes = scope.routes();
        const QString id = demo->id;
        rows << ResumeRow{QStringLiteral("graphic_eq"), QStringLiteral("Continue recording"),
            orUntitled(demo->title, QStringLiteral("Untitled demo")), [&routes, id]() -> QList<QWidget*> {
                return {routes.demoProject ? routes.demoProject(id) : nullptr};
            }};
    }

    const QDate today = home_day::localDate(now);
    std::shared_ptr<Setlist> gig;
    for (const auto& candidate : scope.setlists().gigs()) {
        // Whole local days are compared, so a gig dated 19:00 today is still offered at 21:00.
        // Undated gigs are left to the fallback below.
        if (candidate->finished || !candidate->date || home_day::localDate(*candidate->date) < today)
            continue;
        // Among the gigs left, the earliest date wins, here with its time of day: one at 18:00
        // beats one at 20:00.
        if (!gig || *candidate->date < *gig->date)
            gig = candidate;
    }
    // With no gig today or later, the first unfinished one with songs still to play is taken, in
    // list order and whatever its date. 3 played of 10 qualifies, as does 0 of 10; 10 of 10 or an
    // empty setlist does not.
    if (!gig) {
        for (const auto& candidate : scope.setlists().gigs()) {
            if (!candidate->finished && candidate->songCount() > 0 && candidate->playedCount() < candidate->songCount()) {
                gig = candidate;
                break;
            }
        }
    }
    // Both kinds store the setlist's id in id, so a last visit to the gig's page or to its stage
    // counts as the same gig.
    const bool lastIsGig = last && (last->kind == QLatin1String("setlist") || last->kind == QLatin1String("stage"))
        && gig && last->id == gig->id;
    if (gig && !lastIsGig) {
        const AppRoutes& routes = scope.routes();
        rows << ResumeRow{QStringLiteral("queue_music"), QStringLiteral("Continue the setlist"),
            orUntitled(gig->name, QStringLiteral("Untitled setlist")), [&routes, gig]() -> QList<QWidget*> {
                return {routes.setlistPage ? routes.setlistPage(gig) : nullptr};
            }};
    }
    return rows;
}

JumpBackIn::JumpBackIn(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.resume"));
    // Must be loaded before the refresh() at the end, which builds the first row from it.
    m_last = LastLocation::load(scope.preferences());
    connect(&scope.notes(), &NotesController::changed, this, &JumpBackIn::refreshSoon);
    connect(&scope.performances(), &PerformanceController::changed, this, &JumpBackIn::refreshSoon);
    connect(&scope.setlists(), &SetlistController::changed, this, &JumpBackIn::refreshSoon);
    // The last location can change while the user is elsewhere, so it is read again when the
    // landing is visible. The controllers' signals above reuse the value already held.
    connect(&ShellState::instance(), &ShellState::changed, this, [this]() {
        if (ShellState::instance().landingVisible()) {
            // The constructor's parameter hides the scope() method, hence this->.
            m_last = LastLocation::load(this->scope().preferences());
            refreshSoon();
        }
    });
    // Called directly rather than through refreshSoon(), so the card has its rows, or is marked
    // empty, when the constructor returns.
    refresh();
}

// Rebuilds the rows from nothing. The clock is read each time, so the refresh HomeScreen makes
// after midnight moves on to the next day's gig.
void JumpBackIn::refresh()
{
    QVBoxLayout* column = clearContent();
    const QList<ResumeRow> rows = resumeRows(scope(), m_last, scope().clock().now());
    // With nothing to resume the card is marked empty before any margins are set; the flag is
    // cleared again below once rows exist.
    if (rows.isEmpty()) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 18, 0, 18);
    column->setSpacing(8);
    for (int i = 0; i < rows.size(); ++i)
        column->addWidget(rowWidget(rows.at(i), i));
    setEmpty(false);
}
