/*
 * Builds the Home page: a gradient header above a scrolling column of cards whose order and
 * visibility come from stored preferences. The constructor lays out the fixed parts, starts the
 * reads of the arrangement and the tool count, and leaves the cards to buildColumn(), which can
 * run again whenever the arrangement changes. Theme changes and a midnight timer refresh the
 * existing cards instead of remaking them. Work that may finish after the widget is gone holds a
 * QPointer to it and checks that before touching members.
 */
#include "features/home/home_screen.h"

#include "core/clock.h"
#include "kit/furniture/accent_picker.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/furniture/shell_state.h"
#include "core/preferences.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/after_first_paint.h"
#include "kit/ui/button.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "features/home/backup_nudge.h"
#include "features/home/from_the_archive.h"
#include "features/home/gig_day_card.h"
#include "features/home/hero_header.h"
#include "features/home/home_day.h"
#include "features/home/home_greeting.h"
#include "features/home/jump_back_in.h"
#include "features/home/keep_going.h"
#include "features/home/latest_capture.h"
#include "features/home/overview_grid.h"
#include "features/home/rise.h"
#include "features/home/shell_scope.h"
#include "features/home/todays_spark.h"
#include "features/home/todays_tool.h"
#include "features/home/week_strip.h"
#include "features/onboarding/onboarding_tour.h"
#include "features/onboarding/whats_new.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/profile/profile_controller.h"
#include "features/setlist/setlist_controller.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kColumnMax = 780;
const QString kOnboardingSeenKey = QStringLiteral("onboarding.seen");
const QString kWhatsNewSeenKey = QStringLiteral("whatsnew.seen");

// Just the classic pack follows the hour; another pack's own seed colour is used unshifted.
LinearGradient headerGradient(const ThemeController& theme, int hour)
{
    const QColor seed = theme.pack().isClassic() ? timeShiftedSeed(theme.seed(), hour) : theme.pack().seedColor();
    return heroGradientFromSeed(toArgb(seed));
}

// The ids must match those in homeSectionCatalogue(). A section added there without a branch here
// yields nullptr, which buildColumn() skips while still counting its position.
HomeCard* sectionById(const QString& id, ShellScope& scope)
{
    if (id == QLatin1String("resume"))
        return new JumpBackIn(scope);
    if (id == QLatin1String("keepgoing"))
        return new KeepGoingSection(scope);
    if (id == QLatin1String("capture"))
        return new LatestCapture(scope);
    if (id == QLatin1String("archive"))
        return new FromTheArchive(scope);
    if (id == QLatin1String("trytool"))
        return new TodaysTool(scope);
    if (id == QLatin1String("week"))
        return new WeekStrip(scope);
    return nullptr;
}

} // namespace

HomeScreen::HomeScreen(ShellScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("home"));
    setAutoFillBackground(true);
    const LocalDateTime now = scope.clock().now();
    const int hour = now.toLocal().fields().hour;
    const HomeRandom random = homeRandom();
    // Drawn once and kept, so a later change of profile name or theme leaves the wording alone.
    m_greeting = pickGreeting(hour, random);
    m_headline = pickHeadline(random);
    // The catalogue order stands in until loadSections() has read the stored one.
    for (const HomeSection& section : homeSectionCatalogue())
        m_sections.order << section.id;

    auto* outer = new QVBoxLayout(this);
    // The page ends above the strip the shell's create button reaches into, so nothing lies under it.
    outer->setContentsMargins(0, 0, 0, kCreateButtonRise);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("home.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("home.page"));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_header = new HeroHeader(scope,
        {.greetingLine = greetingLine(m_greeting, scope.profileController().profile().name),
            .headline = m_headline,
            .gradient = headerGradient(scope.themeController(), hour),
            .onSearch = [this]() {
                // A route may be unset; the tap then does nothing.
                if (const auto& search = m_scope.routes().globalSearch)
                    push(search(), QStringLiteral("globalSearch"));
            },
            .onSettings = [this]() {
                if (const auto& settings = m_scope.routes().settings)
                    push(settings(), QStringLiteral("settings"));
            }});
    pageColumn->addWidget(m_header);
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    // This box outlives rebuilds of the column; buildColumn() replaces its layout and the widgets
    // in it.
    m_columnBox = new QWidget;
    m_columnBox->setObjectName(QStringLiteral("home.column"));
    // The extra 40 is the column's left and right margin of 20 each, so the cards themselves reach
    // at most 780.
    m_columnBox->setMaximumWidth(kColumnMax + 40);
    centre->addWidget(m_columnBox);
    pageColumn->addLayout(centre);
    pageColumn->addStretch(1);
    m_scroll->setWidget(page);

    // Must follow setWidget(), as it uses the scroll area's widget, and QScrollArea turns on that
    // widget's background fill when it is set; applyTheme() turns it off again so the window
    // colour shows through.
    applyTheme();
    connect(&scope.profileController(), &ProfileController::changed, this, [this]() {
        m_header->setGreetingLine(greetingLine(m_greeting, m_scope.profileController().profile().name));
    });
    connect(&scope.themeController(), &ThemeController::changed, this, [this]() {
        applyTheme();
        refreshCards();
    });

    // The start's order: tour, sections, midnight, tools tried, then the listener.
    maybeShowTour();
    // With motion every card is still transparent in Home's first frame, so the cards are made
    // once that frame is on screen and rise from there: the window does not wait for them. The
    // stored arrangement is usually read at once; the default shows only while it is not.
    m_columnWaits = !reducedMotion();
    // The task starts running at once. If it finishes here while the column waits, it just stores
    // the arrangement for the deferred build; with reduced motion it builds the column itself, and
    // the check below then finds nothing left to do.
    loadSections();
    if (m_columnWaits) {
        afterFirstPaint(this, [this]() {
            m_columnWaits = false;
            buildColumn();
        });
    } else if (!m_column) {
        buildColumn();
    }
    armMidnight();
    loadToolsTried();
    // The signal also stands for changes other than the tab, so the last index is kept in the
    // lambda and the store is read again just when the index differs.
    connect(&ShellState::instance(), &ShellState::changed, this, [this, last = ShellState::instance().tabIndex()]() mutable {
        if (ShellState::instance().tabIndex() != last) {
            last = ShellState::instance().tabIndex();
            loadToolsTried();
        }
    });
}

// The timer's callback captures this, so a pending timer must not outlive the widget. 0 means none
// is pending.
HomeScreen::~HomeScreen()
{
    if (m_midnight)
        m_scope.clock().cancelTimer(m_midnight);
}

void HomeScreen::applyTheme()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, uiTheme().scaffoldBackground);
    setPalette(pal);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->widget()->setAutoFillBackground(false);
    m_header->setGradientFromSeed(
        headerGradient(m_scope.themeController(), m_scope.clock().now().toLocal().fields().hour));
}

// Makes all cards anew from m_sections, replacing an earlier column if there is one. Call it after
// the arrangement changes; for new content in the same cards refreshCards() is enough and does not
// replay the entrance.
void HomeScreen::buildColumn()
{
    if (m_column) {
        // A layout item does not own its widget, so both are deleted; for spacing items widget()
        // is null and the delete does nothing. The old layout must go too, because a widget that
        // already has a layout does not accept another.
        while (QLayoutItem* item = m_column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete m_column;
    }
    m_cards.clear();
    // Keep going leaves out the last song whichever of it and Jump back in comes first.
    LastLocation::load(m_scope.preferences());
    m_column = new QVBoxLayout(m_columnBox);
    m_column->setContentsMargins(20, 18, 20, 120);
    m_column->setSpacing(0);

    const auto add = [this](int index, HomeCard* card) {
        if (!card) {
            // An unknown section still takes its position in the entrance.
            return;
        }
        m_cards << card;
        m_column->addWidget(new Rise(index, card, m_column->parentWidget()));
    };
    // The spark is pinned: it has no place in the order, so its switch is tested here.
    if (!m_sections.hidden.contains(QStringLiteral("spark"))) {
        add(0, new TodaysSpark(m_scope));
        m_column->addSpacing(16);
    }
    add(0, new GigDayCard(m_scope));
    m_grid = new OverviewGrid(m_scope);
    // loadToolsTried() tells the grid about changes alone, so a new grid has to be given the count
    // already known.
    m_grid->setToolsTried(m_toolsTried);
    add(0, m_grid);
    int position = 0;
    for (const QString& id : m_sections.order) {
        if (m_sections.hidden.contains(id))
            continue;
        // Hidden sections do not use up a position: with the second of three hidden, the others
        // enter at 1 and 2, leaving no gap in the entrance.
        ++position;
        add(position, sectionById(id, m_scope));
    }
    // Six sections shown take positions 1 to 6, so 7 lets the nudge enter after them. It keeps 7
    // when some are hidden.
    add(7, new BackupNudge(m_scope));
    m_column->addSpacing(8);
    auto* arrangeButton = new Button(QStringLiteral("Arrange Home"), ButtonKind::text);
    arrangeButton->setObjectName(QStringLiteral("home.arrange"));
    arrangeButton->setIconName(QStringLiteral("swap_vert"));
    arrangeButton->setColours(QColor(), uiColours().onSurfaceVariant);
    connect(arrangeButton, &QAbstractButton::clicked, this, [this]() { arrange(); });
    m_column->addWidget(arrangeButton, 0, Qt::AlignHCenter);
}

// Direct children come in the order they were added, which is top to bottom. The search does not
// descend into the cards.
QList<Rise*> HomeScreen::rises() const { return m_columnBox->findChildren<Rise*>(Qt::FindDirectChildrenOnly); }

// Counts a pass even when no card exists yet, as on a theme change before the first build. The
// pointers are guarded, so a card deleted elsewhere is skipped.
void HomeScreen::refreshCards()
{
    ++m_rebuilds;
    for (const auto& card : std::as_const(m_cards)) {
        if (card)
            card->refresh();
    }
}

QCoro::Task<> HomeScreen::loadSections()
{
    QPointer<HomeScreen> self(this);
    HomeSections loaded = co_await loadHomeSections(m_scope.preferences());
    if (!self)
        co_return;
    // The missing column counts as a change, so that a stored arrangement equal to the default
    // still gets its first build. While the column waits, the deferred build picks up m_sections.
    if (loaded != m_sections || !m_column) {
        m_sections = loaded;
        if (!m_columnWaits)
            buildColumn();
    }
}

QCoro::Task<> HomeScreen::loadToolsTried()
{
    QPointer<HomeScreen> self(this);
    Preferences& preferences = m_scope.preferences();
    // Another page may have opened a tool since Home last read the store.
    QCoro::Task<> reloading = preferences.reload();
    co_await std::move(reloading);
    // Home may have been deleted while the store was reloading; no member may be read before this
    // check.
    if (!self)
        co_return;
    const int tried = m_scope.toolLookup().toolsTriedCount(preferences);
    if (tried != m_toolsTried) {
        m_toolsTried = tried;
        // Before the first build there is no grid; the count stays in m_toolsTried and
        // buildColumn() passes it on.
        if (m_grid)
            m_grid->setToolsTried(tried);
    }
}

// Arms one timer that refreshes the date-dependent cards and then arms the next. The delay is
// worked out from the clock each time, not assumed to be 24 hours.
void HomeScreen::armMidnight()
{
    m_midnight = m_scope.clock().startTimer(home_day::msUntilAfterMidnight(m_scope.clock().now()), [this]() {
        // The fired timer's id is dropped before anything else, so the destructor cannot cancel a
        // timer that is already spent.
        m_midnight = 0;
        refreshCards();
        armMidnight();
    });
}

void HomeScreen::maybeShowTour()
{
    Preferences& preferences = m_scope.preferences();
    // Read before the flag is written below, and captured by value, so the deferred step still
    // knows this was a first run. A missing value counts as not seen.
    const bool seen = preferences.getBool(kOnboardingSeenKey).value_or(false);
    if (!seen) {
        // Stored before anything shows, so a first run never follows the tour with what's new.
        preferences.setBool(kOnboardingSeenKey, true);
        preferences.setString(kWhatsNewSeenKey, QString::fromLatin1(kWhatsNewVersion));
    }
    // Shown over Home once Home is on screen, so the first frame does not wait for the dialog.
    afterFirstPaint(this, [this, seen]() {
        // Home may have been left between the constructor and this call, and a dialog must not
        // open over another page.
        if (!isStillShown(QPointer<QWidget>(this)))
            return;
        if (!seen)
            showOnboardingTour(this, m_scope, m_scope.authController());
        else
            maybeShowWhatsNew(this, m_scope);
    });
}

QCoro::Task<> HomeScreen::arrange()
{
    QPointer<HomeScreen> self(this);
    // The task is made outside the co_await: GCC 12 destroys the by-value arguments of a call
    // inside a co_await expression twice.
    QCoro::Task<bool> sheet = showArrangeHomeSheet(this, m_scope.preferences(),
        [self](const QString& spaceId, const QString& label) {
            if (self)
                self->pickCardColor(spaceId, label);
        });
    const bool changed = co_await std::move(sheet);
    // The sheet has already saved its changes, so reading the store again brings them in. Closing
    // it without a change keeps the cards as they are.
    if (self && changed)
        co_await self->loadSections();
}

void HomeScreen::pickCardColor(const QString& spaceId, const QString& label)
{
    showAccentPicker(this, m_scope, spaceId, label + QStringLiteral(" card"));
}

// Takes over the page: it goes into a route, or is deleted when there is no navigator, since
// nothing else would own it.
void HomeScreen::push(QWidget* page, const QString& name)
{
    Navigator* navigator = Navigator::of(this);
    if (!page)
        return;
    if (!navigator) {
        delete page;
        return;
    }
    navigator->pushRoute(new Route(RouteKind::page, page, name));
}
