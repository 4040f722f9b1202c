/*
 * Shows the gigs and the reusable setlists as one scrolling page and runs what their cards offer.
 * Each change of the controller or the theme leads to rebuild(), which throws the body away and
 * makes it anew; buildList() leaves the agenda and its grouping in members, from which fillMore()
 * adds gig cards a batch at a time. Writes go to the controller, whose change signal brings the
 * page up to date. The tasks can outlive the page, so they hold it through a QPointer and test
 * that after waiting. When the tab comes into view, the page may also ask how a past gig went.
 */
#include "features/setlist/screens/setlist_hub_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/setlist/gig_dates.h"
#include "features/setlist/gig_inputs.h"
#include "features/setlist/running_order.h"
#include "features/setlist/screens/career_strip.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/gig_card.h"
#include "features/setlist/screens/gig_look.h"
#include "features/setlist/screens/hub_parts.h"
#include "features/setlist/screens/next_gig_card.h"
#include "features/setlist/screens/past_gig_sheet.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/screens/template_choice_sheet.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/hub_list.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/furniture/shell_state.h"
#include "kit/furniture/space_header.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/extended_fab.h"
#include "kit/ui/formatting.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_prompt.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// About a screenful; more follow as the list scrolls.
constexpr int kBatch = 8;
// The shell's tab index of this page; the past-gig prompt waits until that tab is the current one.
constexpr int kSpaceIndex = 2;
// Preference key for the ids of the gigs already asked about, so that no gig is asked about twice.
const QString promptedKey = QStringLiteral("gigs.prompted");

qint64 minutesOf(const Setlist& s, const SongLookup& lookup)
{
    // Whole minutes, rounded down: 3599 seconds gives 59.
    return estimatedSeconds(s, lookup) / 60;
}

QCoro::Task<std::optional<QString>> promptSetlistName(QWidget* context, QString title)
{
    return promptForText(context, TextPromptOptions{.title = std::move(title),
                                      .hint = QStringLiteral("e.g. Friday @ The Lamplight Room"),
                                      .keyboard = Qt::ImhNone,
                                      .requireText = true});
}

} // namespace

SetlistHubScreen::SetlistHubScreen(SetlistScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("gigsHub"));
    auto* column = new QVBoxLayout(this);
    // The list ends above the strip the shell's create button reaches into, so no gig lies under it.
    column->setContentsMargins(0, 0, 0, kCreateButtonRise);
    column->setSpacing(0);

    auto* settings = new IconButton(QStringLiteral("tune"), QStringLiteral("Stage settings"));
    settings->setObjectName(QStringLiteral("gigsHub.stageSettings"));
    connect(settings, &QAbstractButton::clicked, this, [this]() {
        const AppRoutes& routes = m_scope.routes();
        if (routes.stageSettings)
            pushRoutePage(this, routes.stageSettings(), QStringLiteral("stageSettings"));
    });
    // Stays in place for the life of the page; rebuildHeaderExtra() only swaps what is inside it.
    m_headerExtra = new QWidget;
    auto* extraRow = new QHBoxLayout(m_headerExtra);
    extraRow->setContentsMargins(0, 0, 0, 0);
    m_header = new SpaceHeader(scope,
        SpaceHeaderParts{.spaceId = QStringLiteral("live"),
            .title = QStringLiteral("Gigs"),
            .iconName = QStringLiteral("queue_music"),
            .subtitle = QString(),
            .actions = {settings},
            .extra = m_headerExtra});
    m_header->setObjectName(QStringLiteral("gigsHub.header"));
    column->addWidget(m_header);

    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    // A child of the page but in no layout, so it floats over the list and has to be placed by
    // hand whenever the page changes size.
    m_newGig = new ExtendedFab(QStringLiteral("add"), QStringLiteral("New gig"), this);
    m_newGig->setObjectName(QStringLiteral("gigsHub.newGig"));
    connect(m_newGig, &QAbstractButton::clicked, this, [this]() { fireAndForget(createGig()); });

    SetlistController& controller = m_scope.setlists();
    // A failed load also rebuilds, since that is what puts the error text in place of the list.
    connect(&controller, &SetlistController::changed, this, &SetlistHubScreen::rebuild);
    connect(&controller, &SetlistController::loadFailed, this, &SetlistHubScreen::rebuild);
    // Builds the first time at once, then again on every change of the look.
    followTheme(this, [this]() { rebuild(); });
    connect(&ShellState::instance(), &ShellState::changed, this, &SetlistHubScreen::maybePromptWhenVisible);
    // The shell may already be on this tab, in which case no change signal would come to start the
    // prompt.
    maybePromptWhenVisible();
}

SetlistHubScreen::~SetlistHubScreen() = default;

void SetlistHubScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
    // The opaque surface goes first; the space colour at 5 per cent only tints it.
    p.fillRect(rect(), withOpacity(gigsColour(m_scope), 0.05));
}

void SetlistHubScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Most resizes only move the button. The list is remade just when the height crosses the
    // short-page limit, because that decides whether tonight's card is in it; rebuild() then
    // stores the new m_short.
    if (isShortSpacePage(height()) != m_short)
        rebuild();
    placeNewGigButton();
}

void SetlistHubScreen::placeNewGigButton()
{
    m_newGig->placeInParent(16);
    // Keeps the button above the page's other children, which would otherwise cover it.
    m_newGig->raise();
}

// Remakes the whole body from the controller's current records. The scroll position and the number
// of gig cards made are noted before the old widgets go and restored at the end, so a change
// elsewhere doesn't throw the user back to the top.
void SetlistHubScreen::rebuild()
{
    SetlistController& controller = m_scope.setlists();
    const QDate today = clockToday();
    const RecordList<Setlist> gigs = controller.gigs();
    const RecordList<Setlist> templates = controller.templates();
    m_header->subtitleLabel()->setText(hubSubtitle(int(gigs.size()), int(templates.size())));

    m_short = isShortSpacePage(height());
    const int keepScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    const int keepBuilt = m_built;
    // The body layout holds a single item, the scroller or the load state. Deleting a layout item
    // leaves its widget alive, so both are deleted.
    if (QLayoutItem* old = m_bodyLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // These pointed into the widgets just deleted. With m_gigColumn null, fillMore() returns at
    // once until buildList() sets a new column.
    m_scroll = nullptr;
    m_gigColumn = nullptr;
    m_built = 0;

    const RecordList<Setlist> ordered = orderGigs(gigs, today);
    const GigTotals totals = gigTotals(gigs, today, songLookup(controller));
    rebuildHeaderExtra(ordered, totals, today);

    // Nothing can be created before the records are in, so the button is hidden as well. An empty
    // error text is passed on as an empty message, without the failure wording.
    if (!controller.loaded()) {
        m_newGig->hide();
        const QString error = controller.loadError();
        m_bodyLayout->addWidget(hubLoadState(QStringLiteral("gigsHub"),
            error.isEmpty() ? QString() : QStringLiteral("Your gigs couldn’t be loaded: ") + error));
        return;
    }
    m_newGig->show();
    placeNewGigButton();

    // buildList() runs first, as an argument, so m_agenda and the first batch are in place before
    // the scroller can ask for more.
    m_scroll = addHubScroller(m_bodyLayout, buildList(gigs, ordered, totals, today), this, [this]() {
        if (m_built < m_agenda.size())
            fillMore();
    });
    // After a change keep what the user had scrolled to.
    while (m_built < keepBuilt && m_built < m_agenda.size())
        fillMore();
    // Comes last because a scroll position can only be reached once enough cards exist to make the
    // list that tall. With 24 cards built before, buildList() makes 8 and the loop runs twice
    // more.
    restoreHubScroll(m_scroll, this, keepScroll);
}

// Shows the next gig if there is one, otherwise the money still owed, otherwise nothing; the two
// never appear together.
void SetlistHubScreen::rebuildHeaderExtra(const RecordList<Setlist>& ordered, const GigTotals& totals, const QDate& today)
{
    QLayout* row = m_headerExtra->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        // The stretch from the last build has no widget, and deleting the null pointer it gives
        // does nothing.
        delete item->widget();
        delete item;
    }
    const std::optional<NextGig> next = nextGig(ordered, today);
    if (next) {
        auto* chip = new NextGigChip(*next->gig, next->days);
        // The click handler shares ownership of the record, so it stays valid however the
        // controller's list changes meanwhile.
        const std::shared_ptr<Setlist> gig = next->gig;
        connect(chip, &QAbstractButton::clicked, this, [this, gig]() { open(gig); });
        row->addWidget(chip);
    } else if (totals.owed > 0) {
        auto* owed = new TextLabel(formatMoney(totals.owed) + QStringLiteral(" still owed from past gigs"), &TypeScale::labelMedium);
        owed->setObjectName(QStringLiteral("gigsHub.owed"));
        owed->setWeight(600);
        owed->setColour(QColor(255, 255, 255, 217));
        row->addWidget(owed);
    }
    // Has to be asked before the stretch is added: the stretch counts as an item too, and the row
    // would then never be hidden.
    m_headerExtra->setVisible(row->count() > 0);
    if (auto* box = qobject_cast<QHBoxLayout*>(row))
        box->addStretch(1);
}

// Besides making the widgets this sets what fillMore() works from: m_colour, m_today, m_agenda,
// m_gigColumn, m_groups and m_lastBucket. It expects m_built to be 0 on entry.
QWidget* SetlistHubScreen::buildList(const RecordList<Setlist>& gigs, const RecordList<Setlist>& ordered,
    const GigTotals& totals, const QDate& today)
{
    SetlistController& controller = m_scope.setlists();
    const SongLookup lookup = songLookup(controller);
    m_colour = gigsColour(m_scope);
    m_today = today;

    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 96);
    column->setSpacing(12);

    if (totals.played > 0)
        column->addWidget(new CareerStrip(totals, true));

    // A short page leaves tonight's card out: the gig leads the list with its own start button, and
    // the header's chip names it, so the first gigs show in full.
    const std::optional<NextGig> next = nextGig(ordered, today);
    if (next && next->days == 0 && !m_short) {
        const std::shared_ptr<Setlist> gig = next->gig;
        column->addWidget(new NextGigCard(*gig, 0, m_colour, minutesOf(*gig, lookup),
            [this, gig]() { perform(gig); }, [this, gig]() { open(gig); }));
    }

    int comingUp = 0;
    int finished = 0;
    for (const auto& g : gigs) {
        // A gig that is neither coming up nor finished is counted under All alone, so the last two
        // numbers need not add up to the first.
        comingUp += isComingUp(*g, today) ? 1 : 0;
        finished += g->finished ? 1 : 0;
    }
    // When each gig is still to come, filtering would change nothing and the control is left out.
    // That holds for no gigs at all too, as 0 equals 0.
    const bool allComingUp = comingUp == gigs.size();
    if (!allComingUp) {
        const QList<Segment> segments{{QStringLiteral("All (%1)").arg(gigs.size()), {}},
            {QStringLiteral("Coming up (%1)").arg(comingUp), {}}, {QStringLiteral("Completed (%1)").arg(finished), {}}};
        // The segment's index is cast to and from GigFilter, so the segments must stay in the
        // order of that enum.
        auto* choice = new SegmentedControl(QStringLiteral("gigsHub.filter"), segments, int(m_filter));
        choice->setShowsCheck(false);
        connect(choice, &SegmentedControl::picked, this, [this](int index) { setFilter(static_cast<GigFilter>(index)); });
        column->addWidget(choice);
    }

    // With the control hidden, a filter picked earlier must not go on hiding gigs the user has no
    // way to bring back. m_filter itself is kept for when the control returns.
    const GigFilter filter = allComingUp ? GigFilter::all : m_filter;
    m_agenda = filterGigs(ordered, filter, today);
    m_gigColumn = new QVBoxLayout;
    m_gigColumn->setSpacing(10);
    column->addLayout(m_gigColumn);
    if (gigs.isEmpty()) {
        m_gigColumn->addWidget(new EmptySetlists([this]() { fireAndForget(createGig()); }));
    } else if (m_agenda.isEmpty()) {
        m_gigColumn->addWidget(hubNoMatches(QStringLiteral("gigsHub"),
            filter == GigFilter::completed ? QStringLiteral("No completed gigs yet — mark one as completed after the night.")
                                           : QStringLiteral("Nothing coming up — create a gig for the next show.")));
    }
    QSet<QString> buckets;
    for (const auto& g : m_agenda)
        buckets.insert(gigBucket(*g, today));
    // Headings help only where there is something to tell apart, so an agenda that falls into one
    // bucket goes without.
    m_groups = buckets.size() > 1;
    // Must be cleared before the first batch; a bucket left from the previous build could match
    // the first gig's and swallow its heading.
    m_lastBucket.clear();
    fillMore();

    // Reusable setlists.
    auto* label = new QHBoxLayout;
    auto* setlists = new TextLabel(QStringLiteral("SETLISTS"), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    setlists->setObjectName(QStringLiteral("gigsHub.setlistsLabel"));
    setlists->setWeight(800);
    setlists->setLetterSpacing(1.2);
    label->addWidget(setlists, 1);
    auto* newSetlist = new Button(QStringLiteral("New setlist"), ButtonKind::text);
    newSetlist->setObjectName(QStringLiteral("gigsHub.newSetlist"));
    newSetlist->setIconName(QStringLiteral("add"));
    connect(newSetlist, &QAbstractButton::clicked, this, [this]() { fireAndForget(createReusableSetlist()); });
    label->addWidget(newSetlist);
    column->addSpacing(8);
    column->addLayout(label);
    const RecordList<Setlist> templates = controller.templates();
    // Reusable setlists are made all at once; only the gigs are batched.
    for (const auto& t : templates) {
        column->addWidget(new TemplateCard(*t, m_colour, minutesOf(*t, lookup),
            TemplateCard::Actions{
                .open = [this, t]() { open(t); },
                .duplicate = [this, t]() { runWrite(this, [](SetlistController& c, std::shared_ptr<Setlist> s) -> QCoro::Task<> {
                                               // This lambda is a coroutine, so it captures nothing
                                               // and takes its data as parameters: the frame keeps
                                               // parameters, while the closure is a temporary that
                                               // is gone before a later resume. It also drops the
                                               // copy, so the page stays here, unlike
                                               // duplicateAndOpen().
                                               co_await c.duplicateSetlist(std::move(s));
                                           }(m_scope.setlists(), t)); },
                .remove = [this, t]() { remove(t); },
            }));
    }
    if (templates.isEmpty()) {
        auto* box = new TextLabel(QStringLiteral("Build reusable setlists here — your rock set, your acoustic set — and "
                                                 "start any new gig from one in a tap."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        box->setObjectName(QStringLiteral("gigsHub.noSetlists"));
        box->setWordWrap(true);
        box->setContentsMargins(16, 16, 16, 16);
        box->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 16px; }")
                .arg(uiColours().outlineVariant.name()));
        column->addWidget(box);
    }
    column->addStretch(1);
    return list;
}

void SetlistHubScreen::fillMore()
{
    if (!m_gigColumn)
        return;
    SetlistController& controller = m_scope.setlists();
    const SongLookup lookup = songLookup(controller);
    // With 20 gigs the calls stop at 8, 16 and 20; after that the loop has nothing left to do.
    const int end = std::min<int>(m_built + kBatch, int(m_agenda.size()));
    for (; m_built < end; ++m_built) {
        const std::shared_ptr<Setlist> gig = m_agenda[m_built];
        if (m_groups) {
            const QString bucket = gigBucket(*gig, m_today);
            // m_lastBucket lasts from one batch to the next, so a group cut by a batch boundary
            // doesn't get its heading twice. A heading is added at each change of bucket, which
            // relies on the agenda keeping a bucket's gigs together.
            if (bucket != m_lastBucket)
                m_gigColumn->addWidget(new AgendaHeader(bucket, gigsAccent(m_colour)));
            m_lastBucket = bucket;
        }
        SetlistCard::Actions actions{
            .open = [this, gig]() { open(gig); },
            .perform = {},
            .toggleCompleted = [this, gig]() { runWrite(this, m_scope.setlists().setFinished(gig, !gig->finished)); },
            .duplicate = [this, gig]() { fireAndForget(duplicateAndOpen(gig)); },
            .saveAsTemplate = [this, gig]() { fireAndForget(saveAsTemplate(gig)); },
            .remove = [this, gig]() { remove(gig); },
        };
        // Left empty for a gig without songs, as there would be nothing to start.
        if (gig->songCount() > 0)
            actions.perform = [this, gig]() { perform(gig); };
        m_gigColumn->addWidget(new SetlistCard(*gig, m_colour, minutesOf(*gig, lookup), m_today, std::move(actions)));
    }
}

void SetlistHubScreen::setFilter(GigFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    // Without this rebuild() would make as many cards for the new filter as had been scrolled into
    // view under the old one.
    m_built = 0;
    rebuild();
}

void SetlistHubScreen::open(const std::shared_ptr<Setlist>& setlist)
{
    pushSetlistPage(this, m_scope, setlist);
}

void SetlistHubScreen::perform(std::shared_ptr<Setlist> gig)
{
    SetlistController& controller = m_scope.setlists();
    // No row to play leaves the user on the setlist's page. A row that is found must hold a song,
    // since its songId is read below without a test.
    const std::optional<int> row = firstRowToPlay(*gig, songLookup(controller), false);
    // The setlist's page goes under the stage view, so leaving the stage lands there and not on
    // the hub.
    pushSetlistPage(this, m_scope, gig);
    if (!row)
        return;
    pushStageView(this, m_scope.routes(), controller.songById(*gig->items[*row].songId), gig, false);
}

// Asks for a name, then for a starting point if there are reusable setlists, and only then writes.
// Backing out of either question creates nothing.
QCoro::Task<> SetlistHubScreen::createGig()
{
    QPointer<SetlistHubScreen> self(this);
    QCoro::Task<std::optional<QString>> asked = promptSetlistName(this, QStringLiteral("New gig"));
    const std::optional<QString> name = co_await std::move(asked);
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    SetlistController& controller = m_scope.setlists();
    const RecordList<Setlist> templates = controller.templates();
    std::shared_ptr<Setlist> source;
    if (!templates.isEmpty()) {
        QCoro::Task<std::optional<QString>> choice = chooseTemplate(this, templates);
        const std::optional<QString> chosen = co_await std::move(choice);
        // No value means the choice was dismissed; an empty string means a blank gig; anything
        // else is the id of the setlist to start from.
        if (!self || !chosen)
            co_return;
        if (!chosen->isEmpty())
            source = controller.setlistById(*chosen);
    }
    std::shared_ptr<Setlist> gig;
    try {
        if (source) {
            QCoro::Task<std::shared_ptr<Setlist>> made = controller.createGigFromTemplate(*name, source);
            gig = co_await std::move(made);
        } else {
            QCoro::Task<std::shared_ptr<Setlist>> made = controller.createSetlist(*name);
            gig = co_await std::move(made);
        }
    } catch (const SetlistNotLoadedError&) {
        gig = nullptr;
    }
    // The user may have moved on while the write ran; the gig then exists, but its page isn't
    // pushed over whatever is showing now.
    if (self && gig && isStillShown(QPointer<QWidget>(self.data())))
        open(gig);
}

QCoro::Task<> SetlistHubScreen::createReusableSetlist()
{
    QPointer<SetlistHubScreen> self(this);
    QCoro::Task<std::optional<QString>> asked = promptSetlistName(this, QStringLiteral("New setlist"));
    const std::optional<QString> name = co_await std::move(asked);
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    std::shared_ptr<Setlist> made;
    try {
        // The second argument makes this a reusable setlist; without it createGig() gets an
        // ordinary gig from the same call.
        QCoro::Task<std::shared_ptr<Setlist>> task = m_scope.setlists().createSetlist(*name, true);
        made = co_await std::move(task);
    } catch (const SetlistNotLoadedError&) {
    }
    if (self && made && isStillShown(QPointer<QWidget>(self.data())))
        open(made);
}

void SetlistHubScreen::remove(std::shared_ptr<Setlist> setlist)
{
    fireAndForget(removeTask(std::move(setlist)));
}

// Takes the record by value, so it lives in the coroutine's frame through the delete and can still
// be handed to the undo.
QCoro::Task<> SetlistHubScreen::removeTask(std::shared_ptr<Setlist> setlist)
{
    QPointer<SetlistHubScreen> self(this);
    SetlistController& controller = m_scope.setlists();
    QCoro::Task<bool> deleting = awaitWrite(this, controller.deleteSetlist(setlist));
    const bool done = co_await std::move(deleting);
    if (!done || !self || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    QPointer<QWidget> context(this);
    // The undo shares ownership of the deleted record and gives that same object back to
    // restoreSetlist(). It refers to the controller directly, so the controller has to outlive the
    // snack bar.
    showUndoSnackBar(this, setlist->isTemplate ? QStringLiteral("Setlist deleted") : QStringLiteral("Gig deleted"),
        [&controller, setlist, context]() { runWrite(context, controller.restoreSetlist(setlist)); });
}

// Opens the copy once it is written. If the setlists aren't loaded, copy stays null and nothing
// happens; other errors go on to the caller.
QCoro::Task<> SetlistHubScreen::duplicateAndOpen(std::shared_ptr<Setlist> gig)
{
    QPointer<SetlistHubScreen> self(this);
    std::shared_ptr<Setlist> copy;
    try {
        QCoro::Task<std::shared_ptr<Setlist>> task = m_scope.setlists().duplicateSetlist(gig);
        copy = co_await std::move(task);
    } catch (const SetlistNotLoadedError&) {
    }
    if (self && copy && isStillShown(QPointer<QWidget>(self.data())))
        open(copy);
}

QCoro::Task<> SetlistHubScreen::saveAsTemplate(std::shared_ptr<Setlist> gig)
{
    QPointer<SetlistHubScreen> self(this);
    std::shared_ptr<Setlist> saved;
    try {
        QCoro::Task<std::shared_ptr<Setlist>> task = m_scope.setlists().saveAsTemplate(gig);
        saved = co_await std::move(task);
    } catch (const SetlistNotLoadedError&) {
    }
    if (!self || !saved || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Here the user stays on the hub, so a message is the sign that the save worked.
    if (SnackBarHost* host = SnackBarHost::of(self)) {
        host->hideCurrent();
        host->show(QStringLiteral("Saved as a reusable setlist."));
    }
}

// ---- past-gig prompt

void SetlistHubScreen::maybePromptWhenVisible()
{
    const ShellState& shell = ShellState::instance();
    // The shell signals on changes of other kinds too, so the tab and the landing page are checked
    // each time, and a check already waiting is not queued again.
    if (shell.tabIndex() != kSpaceIndex || shell.landingVisible() || m_promptQueued)
        return;
    m_promptQueued = true;
    QPointer<SetlistHubScreen> self(this);
    // Waits for the event loop, so several shell changes in a row lead to one check and the
    // constructor can finish first. m_promptQueued covers the wait, m_prompting the time the
    // prompt itself is running.
    QTimer::singleShot(0, this, [self]() {
        if (!self)
            return;
        self->m_promptQueued = false;
        if (!self->m_prompting)
            fireAndForget(self->maybePromptPastGig());
    });
}

// Holds m_prompting for the whole prompt and clears it on success and on error alike; left set, it
// would block later prompts. The flag is touched only while the page exists.
QCoro::Task<> SetlistHubScreen::maybePromptPastGig()
{
    QPointer<SetlistHubScreen> self(this);
    m_prompting = true;
    try {
        QCoro::Task<> prompt = promptPastGig();
        co_await std::move(prompt);
    } catch (...) {
        if (self)
            self->m_prompting = false;
        throw;
    }
    if (self)
        self->m_prompting = false;
}

QCoro::Task<> SetlistHubScreen::promptPastGig()
{
    QPointer<SetlistHubScreen> self(this);
    Preferences& preferences = m_scope.preferences();
    QStringList prompted = preferences.getStringList(promptedKey).value_or(QStringList());
    const QDate today = clockToday();
    std::shared_ptr<Setlist> gig;
    for (const auto& g : m_scope.setlists().gigs()) {
        // Picks the first unfinished gig dated before today that hasn't been asked about; one
        // dated today is left until tomorrow. One gig is asked about per run.
        if (!g->finished && g->date && localDay(*g->date) < today && !prompted.contains(g->id)) {
            gig = g;
            break;
        }
    }
    if (!gig)
        co_return;
    prompted.append(gig->id);
    QCoro::Task<> stored = preferences.setStringList(promptedKey, prompted);
    // Stored before the sheet opens, so a sheet that is dismissed, or an app closed meanwhile,
    // doesn't bring the same question back.
    co_await std::move(stored);
    if (!self)
        co_return;

    // Shared between the sheet, which edits it, and this task, which reads it after the sheet has
    // closed. It starts from the gig's present values, so fields left alone keep them.
    auto answers = std::make_shared<PastGigAnswers>(PastGigAnswers{
        .rating = int(gig->rating.value_or(0)), .pay = feeFieldText(gig->fee), .notes = gig->notes});
    QCoro::Task<QVariant> shown = showBottomSheet(this, new PastGigSheet(*gig, answers),
        BottomSheetOptions{.showDragHandle = true, .fullHeight = true, .name = QStringLiteral("pastGig")});
    const QVariant answer = co_await std::move(shown);
    // An invalid or false answer means the sheet was closed without confirming; the gig stays
    // unfinished and won't be asked about again.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;

    SetlistController& controller = m_scope.setlists();
    // Date, venue and address are passed through unchanged, as the sheet supplies only fee, notes
    // and rating.
    GigDetails details{.date = gig->date,
        .venue = gig->venue,
        .address = gig->address,
        .fee = parseFee(answers->pay),
        .notes = answers->notes,
        .rating = answers->rating};
    QCoro::Task<> saving = controller.setGigDetails(gig, details);
    co_await std::move(saving);
    // No test of the page between the two writes, on purpose of the data: both use the controller
    // and not the page, so the gig is still marked finished if the page goes away after the first.
    QCoro::Task<> finishing = controller.setFinished(gig, true);
    co_await std::move(finishing);
    if (!self)
        co_return;
    SnackBarHost* host = SnackBarHost::of(self);
    if (!host)
        co_return;
    host->hideCurrent();
    QPointer<QWidget> context(self.data());
    // The action may run after the page is gone, so it captures the scope's address instead of
    // this page and checks context before using either.
    SetlistScope* scope = &m_scope;
    host->show(QStringLiteral("“") + gig->name + QStringLiteral("” logged — nice work out there."),
        SnackBarAction{QStringLiteral("Review songs"),
            [context, scope, gig]() {
                if (context)
                    pushSetlistPage(context, *scope, gig);
            }},
        SnackBarHost::untilClosed);
}
