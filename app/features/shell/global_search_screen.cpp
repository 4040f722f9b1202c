/*
 * Finds songs, demos, setlists, tools and actions while the user types, and opens what is clicked.
 * Typing and the controllers' change signals both lead to refresh(), which builds a flat list of
 * ResultLines from the quick actions or from searchEverything() and hands it to the model whole.
 * The delegate reads those lines back through the roles and paints them, so a result has no widget
 * of its own. A click runs the closure stored in its line, which leads to push(), to a route
 * callback or to the tool lookup. Those closures stay in the model after refresh() returns, so
 * whatever they capture has to live as long as the page.
 */
#include "features/shell/global_search_screen.h"

#include "core/async.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace {

// Pixel sizes that sizeHint() and paint() share. The row gap is part of a row's height, and
// paint() leaves it empty below the card, so change the two methods together.
constexpr int kSideInset = 16;
constexpr int kRowGap = 8;
constexpr int kBadge = 40;

// One painted line of the list, whatever its kind. refresh() fills it by position, so the order of
// the fields matters; run is set for rows and stays empty for headers, hint and footer.
struct ResultLine {
    GlobalSearchScreen::Line kind;
    QString title;
    QString subtitle;
    QString icon;
    std::function<void()> run;
    // Worked out when the line is first shown: most lines of a long list never are.
    std::function<QString()> subtitleLater{};
};

// Only adds an "s": 1 gives "1 result", 3 gives "3 results" and 0 gives "0 results", so it suits
// nouns with a regular plural.
QString counted(qsizetype n, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

// The role is a pointer to a member of the type scale, looked up in the current theme on each
// call, so a theme change needs no cached font replaced. A weight of 0 or less keeps the role's
// own.
QFont fontOf(TextRole role, int weight = -1)
{
    TextStyle style = uiTheme().text.*role;
    if (weight > 0)
        style.weight = weight;
    return style.font();
}

} // namespace

// The lines of the results list: section headers, rows, and the closing count or hint.
class SearchResultsModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A full reset, since a new query can change the lines beyond any row-by-row update.
    // References handed out by line() are no longer valid afterwards.
    void setLines(QList<ResultLine> lines)
    {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    // Does not check the row; the caller does. The reference holds only until the next setLines().
    const ResultLine& line(int row) const { return m_lines[row]; }

    // A flat list: a valid parent is itself a line and has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        // A changeable reference inside a const method, possible because m_lines is mutable; the
        // subtitle case below writes to it.
        ResultLine& line = m_lines[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return line.title;
        case Qt::AccessibleDescriptionRole:
        case GlobalSearchScreen::kSubtitleRole:
            // Emptying subtitleLater before its function is called makes it run at most once per
            // line. The text is kept in subtitle, and later requests, from painting or from a
            // screen reader, get it from there.
            if (line.subtitleLater)
                line.subtitle = std::exchange(line.subtitleLater, {})();
            return line.subtitle;
        // Answers without working the subtitle out, because sizeHint() asks this for lines that
        // may never be painted. A pending subtitle counts as present, so the row reserves its 20
        // px before the text is known.
        case GlobalSearchScreen::kHasSubtitleRole:
            return bool(line.subtitleLater) || !line.subtitle.trimmed().isEmpty();
        case GlobalSearchScreen::kIconRole:
            return line.icon;
        case GlobalSearchScreen::kLineRole:
            return int(line.kind);
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return m_lines[index.row()].kind == GlobalSearchScreen::Line::row ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                                          : Qt::ItemIsEnabled;
    }

private:
    // Mutable so that data(), which Qt declares const, can store a subtitle once it is worked out.
    mutable QList<ResultLine> m_lines;
};

namespace {

// Paints each line; rows are cards with a round icon badge, a title over at most two lines and
// a one-line subtitle. Painting only what is on screen keeps long result lists quick.
class SearchLineDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives the height the view reserves for a line; paint() relies on these numbers. It measures
    // the title with the same font as paint() and leaves a pending subtitle unrun.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto kind = GlobalSearchScreen::Line(index.data(GlobalSearchScreen::kLineRole).toInt());
        // The option may carry no width yet, and 600 stands in for it. The title then has 600 − 32
        // − 40 − 48 = 480 px, where 48 is 16 px before the badge, 16 after it and 16 at the card's
        // right edge.
        const int width = option.rect.width() > 0 ? option.rect.width() : 600;
        switch (kind) {
        case GlobalSearchScreen::Line::section:
            return QSize(width, 40);
        case GlobalSearchScreen::Line::footer:
            return QSize(width, 44);
        case GlobalSearchScreen::Line::hint:
            return QSize(width, 48);
        case GlobalSearchScreen::Line::row:
            break;
        }
        const QFontMetrics title(fontOf(&TypeScale::bodyLarge, 600));
        const int textWidth = width - 2 * kSideInset - kBadge - 48;
        const bool twoLines = title.horizontalAdvance(index.data().toString()) > textWidth;
        const bool subtitle = index.data(GlobalSearchScreen::kHasSubtitleRole).toBool();
        // With a title height of 22 px, a one-line title with a subtitle takes 24 + 22 + 20 + 8 =
        // 74 px, and a two-line title 96 px.
        return QSize(width, 24 + title.height() * (twoLines ? 2 : 1) + (subtitle ? 20 : 0) + kRowGap);
    }

    // Colours and fonts are fetched anew for each line, so after a theme change a repaint is
    // enough to update them.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ColorScheme& colours = uiColours();
        const auto kind = GlobalSearchScreen::Line(index.data(GlobalSearchScreen::kLineRole).toInt());
        const QString title = index.data().toString();
        const QRect r = option.rect.adjusted(kSideInset, 0, -kSideInset, 0);
        // The view uses one painter for many lines; without the restore at the end, pen, brush and
        // font would leak into the next one.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (kind == GlobalSearchScreen::Line::section) {
            // In a 40 px line this leaves 13 px above the heading and 7 below it, which ties the
            // heading to the rows that follow.
            const QRect line(r.left(), r.bottom() - 26, r.width(), 20);
            paintIcon(*p, QRectF(line.left(), line.top() + 2, 16, 16), index.data(GlobalSearchScreen::kIconRole).toString(),
                16, colours.primary);
            p->setFont(fontOf(&TypeScale::labelLarge, 700));
            p->setPen(colours.onSurfaceVariant);
            // 16 px of icon and a 6 px gap.
            const QRect text = line.adjusted(22, 0, 0, 0);
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
        } else if (kind == GlobalSearchScreen::Line::footer || kind == GlobalSearchScreen::Line::hint) {
            p->setFont(fontOf(kind == GlobalSearchScreen::Line::hint ? &TypeScale::bodySmall : &TypeScale::bodyMedium));
            p->setPen(colours.onSurfaceVariant);
            p->drawText(r.adjusted(4, 12, -4, 0), (kind == GlobalSearchScreen::Line::footer ? Qt::AlignHCenter : Qt::AlignLeft)
                    | Qt::AlignTop | Qt::TextWordWrap,
                title);
        } else {
            // Leaves out the gap that sizeHint() added, so neighbouring cards stand 8 px apart.
            const QRect card = r.adjusted(0, 0, 0, -kRowGap);
            QPainterPath box;
            box.addRoundedRect(QRectF(card), 16, 16);
            p->fillPath(box, colours.surfaceContainerLow);
            if (option.state & QStyle::State_MouseOver)
                p->fillPath(box, withOpacity(colours.onSurface, 0.05));
            const QRectF badge(card.left() + 16, card.center().y() - kBadge / 2.0, kBadge, kBadge);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(colours.primary, 0.15));
            p->drawEllipse(badge);
            paintIcon(*p, badge, index.data(GlobalSearchScreen::kIconRole).toString(), 20, colours.primary);
            // Asking for this role is what runs a pending subtitle, so the work is put off until
            // the row is painted. One that turns out blank is not drawn, and the title is centred
            // alone.
            const QString subtitle = index.data(GlobalSearchScreen::kSubtitleRole).toString().trimmed();
            const int left = int(badge.right()) + 16;
            const int textWidth = card.right() - 16 - left;
            const QFont titleFont = fontOf(&TypeScale::bodyLarge, 600);
            const QFontMetrics titleMetrics(titleFont);
            const int titleLines = titleMetrics.horizontalAdvance(title) > textWidth ? 2 : 1;
            // Title and subtitle are centred on the card as one block: two title lines of 22 px
            // and a subtitle make 64 px, so the text starts 32 px above the centre.
            const int block = titleMetrics.height() * titleLines + (subtitle.isEmpty() ? 0 : 20);
            int y = card.center().y() - block / 2;
            p->setFont(titleFont);
            p->setPen(colours.onSurface);
            if (titleLines == 1) {
                p->drawText(QRect(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
            } else {
                // The first line breaks at a word; the second is cut with an ellipsis.
                QString first = titleMetrics.elidedText(title, Qt::ElideNone, textWidth);
                // Counts how many leading characters fit on the first line, stopping at the first
                // that does not.
                int cut = 0;
                for (int i = 1; i <= title.size(); ++i)
                    if (titleMetrics.horizontalAdvance(title.left(i)) <= textWidth)
                        cut = i;
                    else
                        break;
                // Moves the break back to just after the last space. If 17 characters of "Summer
                // evening rehearsal" fit, the last space among them is at index 14, cut becomes 15
                // and "rehearsal" goes to the second line. Without a space, or with one only at
                // the very start, the break stays inside the word.
                const int space = title.left(cut).lastIndexOf(QLatin1Char(' '));
                if (space > 0 && cut < title.size())
                    cut = space + 1;
                first = title.left(cut);
                p->drawText(QRect(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
                // Trimmed so that extra spaces at the break do not indent the second line.
                p->drawText(QRect(left, y + titleMetrics.height(), textWidth, titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(title.mid(cut).trimmed(), Qt::ElideRight, textWidth));
            }
            y += titleMetrics.height() * titleLines;
            if (!subtitle.isEmpty()) {
                const QFont subFont = fontOf(&TypeScale::bodyMedium);
                p->setFont(subFont);
                p->setPen(colours.onSurfaceVariant);
                // Newlines become spaces, as one left in would start another line within a height
                // of 19 px.
                p->drawText(QRect(left, y + 1, textWidth, 19), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(subFont).elidedText(QString(subtitle).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                        Qt::ElideRight, textWidth));
            }
        }
        p->restore();
    }
};

} // namespace

// Builds the bar above a stack of two pages, the results and the no-match notice. The theme
// callback and the refresh connections come after the widgets because they use them, and the
// closing refresh() fills the list with the quick actions before anything is typed.
GlobalSearchScreen::GlobalSearchScreen(ShellScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("globalSearch"));
    // Makes the page fill itself with the palette's Window colour, which the theme callback below
    // sets, so that nothing behind it shows through.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("globalSearch.back"));
    // The navigator is looked up at the click, because the page may not be placed under one while
    // it is being built.
    connect(back, &QAbstractButton::clicked, this, [this]() {
        if (Navigator* nav = Navigator::of(this))
            nav->maybePop();
    });
    bar->addWidget(back);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("globalSearch.field"));
    m_field->setPlaceholderText(QStringLiteral("Search everything…"));
    m_field->setFrame(false);
    m_field->setMinimumHeight(48);
    bar->addWidget(m_field, 1);
    auto* clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("globalSearch.clear"));
    // Clearing the field emits textChanged, and that runs refresh(), which brings back the quick
    // actions and hides this button. The focus returns to the field so that typing can go on.
    connect(clear, &QAbstractButton::clicked, this, [this]() {
        m_field->clear();
        m_field->setFocus();
    });
    m_clear = clear;
    bar->addWidget(clear);
    column->addLayout(bar);

    m_body = new QStackedWidget;
    m_results = new QListView;
    m_results->setObjectName(QStringLiteral("globalSearch.results"));
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setMouseTracking(true);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows differ in height, so scrolling by whole items would move in uneven jumps.
    m_results->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the keyboard focus in the field when a result is clicked.
    m_results->setFocusPolicy(Qt::NoFocus);
    m_model = new SearchResultsModel(this);
    m_results->setModel(m_model);
    // The view does not take ownership of a delegate set on it, so the delegate gets the view as
    // its parent.
    m_results->setItemDelegate(new SearchLineDelegate(m_results));
    connect(m_results, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= m_model->rowCount())
            return;
        // The row's action may change the lists; run a copy.
        const std::function<void()> run = m_model->line(index.row()).run;
        // Headers, the hint and the footer have no action, so a click on them ends here.
        if (run)
            run();
    });
    m_body->addWidget(m_results);

    m_noMatch = new QWidget;
    m_noMatch->setObjectName(QStringLiteral("globalSearch.noMatch"));
    auto* empty = new QVBoxLayout(m_noMatch);
    empty->setContentsMargins(32, 48, 32, 32);
    empty->setSpacing(8);
    empty->addWidget(new IconLabel(QStringLiteral("search_off"), 52, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* heading = new TextLabel(QStringLiteral("No matches"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    heading->setWeight(600);
    empty->addWidget(heading, 0, Qt::AlignHCenter);
    m_noMatchText = new TextLabel(QString(), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_noMatchText->setObjectName(QStringLiteral("globalSearch.noMatchText"));
    m_noMatchText->setAlignment(Qt::AlignHCenter);
    m_noMatchText->setWordWrap(true);
    empty->addWidget(m_noMatchText);
    empty->addStretch(1);
    m_body->addWidget(m_noMatch);
    column->addWidget(m_body, 1);

    // The delegate takes its colours and fonts from the theme while painting, so the list needs
    // only a repaint; the field and the background hold theirs and have to be given new ones.
    followTheme(this, [this]() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, uiColours().surface);
        setPalette(palette);
        m_field->setFont(fontOf(&TypeScale::bodyLarge));
        m_results->viewport()->update();
    });
    // textChanged also reports changes made in code, unlike textEdited, so the clear button and
    // text set through field() refresh the results too.
    connect(m_field, &QLineEdit::textChanged, this, &GlobalSearchScreen::refresh);
    // The three controllers refresh the page as well, so a song or setlist changed while the page
    // is open does not leave an outdated row.
    connect(&m_scope.notes(), &NotesController::changed, this, &GlobalSearchScreen::refresh);
    connect(&m_scope.setlists(), &SetlistController::changed, this, &GlobalSearchScreen::refresh);
    connect(&m_scope.performances(), &PerformanceController::changed, this, &GlobalSearchScreen::refresh);
    refresh();
}

// Runs each time the page is shown, so the user can type at once without clicking the field.
void GlobalSearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

// Rebuilds the list from the field's text, with three outcomes: quick actions and a hint for a
// blank query, the no-match page when there are no sections, or the sections with a closing count.
void GlobalSearchScreen::refresh()
{
    const QString raw = m_field->text();
    // Tests the untrimmed text: a field holding only spaces shows the quick actions but can still
    // be cleared.
    m_clear->setVisible(!raw.isEmpty());
    QList<ResultLine> lines;
    if (raw.trimmed().isEmpty()) {
        const QList<SearchAction>& actions = searchActions();
        // The heading gives the number of rows shown, not of actions available: 5 actions give 5,
        // 9 give 6.
        const qsizetype shown = std::min<qsizetype>(6, actions.size());
        lines.append({GlobalSearchScreen::Line::section, QStringLiteral("Quick actions  ·  %1").arg(shown), {}, QStringLiteral("bolt"), {}});
        // Each closure keeps its own copy of the action's id, since it runs long after this loop.
        for (qsizetype i = 0; i < shown; ++i)
            lines.append({GlobalSearchScreen::Line::row, actions[i].title, {}, actions[i].icon, [this, id = actions[i].id]() { runAction(id); }});
        lines.append({GlobalSearchScreen::Line::hint, QStringLiteral("Type to search your songs, demos and setlists — or the name of any tool."),
            {}, {}, {}});
        m_model->setLines(std::move(lines));
        m_body->setCurrentWidget(m_results);
        return;
    }

    // Captured by reference in the closures below, which outlive this call, so routes() has to
    // return a reference to a lasting object.
    const AppRoutes& routes = m_scope.routes();
    // Lives only until this method returns, so a row that is to call one of these functions later
    // needs its own copy of it.
    SearchSources sources;
    sources.notes = &m_scope.notes();
    sources.setlists = &m_scope.setlists();
    sources.performances = &m_scope.performances();
    sources.tools = &m_scope.toolLookup();
    sources.runAction = [this](const QString& id) { runAction(id); };
    sources.openTool = [this](const QString& id) { fireAndForget(m_scope.toolLookup().openTool(this, id)); };
    // The song is looked up by id at the click, not when the row is made, so one removed in the
    // meantime opens nothing.
    sources.openSong = [this, &routes](const QString& id) {
        if (routes.songEditor)
            if (auto note = m_scope.notes().byId(id))
                push(routes.songEditor(note, QString(), false), QStringLiteral("songEditor"));
    };
    // Goes through the held songs for the id and returns after the first match, so one click opens
    // at most one page.
    sources.openLiveSong = [this, &routes](const QString& id) {
        if (!routes.stageView)
            return;
        for (const auto& song : m_scope.setlists().heldSongs())
            if (song->id == id) {
                push(routes.stageView(song, nullptr, false, {}), QStringLiteral("stageView"));
                return;
            }
    };
    sources.openSetlist = [this, &routes](const QString& id) {
        if (routes.setlistPage)
            if (auto setlist = m_scope.setlists().setlistById(id))
                push(routes.setlistPage(setlist), QStringLiteral("setlistPage"));
    };
    // Unlike songs and setlists, a demo is not looked up first; its id goes straight to the page.
    sources.openDemo = [this, &routes](const QString& id) {
        if (routes.demoProject)
            push(routes.demoProject(id), QStringLiteral("demoProject"));
    };
    const QList<SearchSection> sections = searchEverything(raw, sources);
    if (sections.isEmpty()) {
        m_noMatchText->setText(QStringLiteral("Nothing matches “") + raw + QStringLiteral("” — try fewer words, or a tool name."));
        // Drops the old rows with their closures, rather than keeping them behind the no-match
        // page.
        m_model->setLines({});
        m_body->setCurrentWidget(m_noMatch);
        return;
    }
    qsizetype total = 0;
    for (const SearchSection& section : sections) {
        lines.append({GlobalSearchScreen::Line::section, section.title + QStringLiteral("  ·  ") + QString::number(section.rows.size()), {},
            section.icon, {}});
        // The function for a late subtitle is passed on without being called, so building a long
        // list stays cheap.
        for (const SearchRow& row : section.rows)
            lines.append({GlobalSearchScreen::Line::row, row.title, row.subtitle, row.icon, row.run, row.subtitleLater});
        total += section.rows.size();
    }
    lines.append({GlobalSearchScreen::Line::footer, counted(total, QStringLiteral("result")), {}, {}, {}});
    m_model->setLines(std::move(lines));
    m_body->setCurrentWidget(m_results);
}

// Takes ownership of the page: the route receives it, or it is deleted when there is no navigator
// to show it. A null page is ignored.
void GlobalSearchScreen::push(QWidget* page, const QString& name)
{
    if (!page)
        return;
    if (Navigator* nav = Navigator::of(this, true))
        nav->pushRoute(new Route(RouteKind::page, page, name));
    else
        delete page;
}

// Serves both the quick action rows of the blank page and the action rows of a search. A route
// that is not set, or an unknown id, does nothing.
void GlobalSearchScreen::runAction(const QString& id)
{
    const AppRoutes& routes = m_scope.routes();
    // Both ids take the same route; its last argument is true only for recordSong.
    if (id == QLatin1String("newSong") || id == QLatin1String("recordSong")) {
        if (routes.newIdea)
            routes.newIdea(this, QString(), id == QLatin1String("recordSong"));
    } else if (id == QLatin1String("stageSettings")) {
        if (routes.stageSettings)
            push(routes.stageSettings(), QStringLiteral("stageSettings"));
    } else if (id == QLatin1String("settings")) {
        if (routes.settings)
            push(routes.settings(), QStringLiteral("settings"));
    } else if (id == QLatin1String("newDemo") && routes.demoProject) {
        // A demo nobody can open would be litter, so nothing is made without its page.
        fireAndForget([](QPointer<GlobalSearchScreen> self, ShellScope& scope) -> QCoro::Task<> {
            // The lambda captures nothing and takes its values as parameters, because a
            // coroutine's parameters are kept in its own frame while captures would go with the
            // temporary lambda at the first wait. The scope is passed by reference and must
            // outlive the wait.
            const ProjectPtr project = co_await scope.performances().createProject(QString(), QString(), {});
            // The user may have left or closed the page during the wait, so the screen and the
            // route are checked again. The demo stays created even if its page is not opened.
            if (!project || !isStillShown(QPointer<QWidget>(self.data())) || !scope.routes().demoProject)
                co_return;
            self->push(scope.routes().demoProject(project->id), QStringLiteral("demoProject"));
        }(this, m_scope));
    }
}
