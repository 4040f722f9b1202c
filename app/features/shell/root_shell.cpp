/*
 * Keeps the screen in step with ShellState and runs the shell's background work. Switching spaces
 * or going Home only writes that state; its changed signal leads to applyState, which moves the
 * stack, the bar and the Home layer. Start-up work waits for the first paint, then builds the
 * spaces, checks the cloud and queues the cards, which run one at a time. The coroutines hold the
 * shell through a QPointer and test it again after a wait before touching it, since it may be gone
 * by then.
 */
#include "features/shell/root_shell.h"

#include "core/app_info.h"
#include "core/async.h"
#include "services/auth/auth_controller.h"
#include "core/app_lifecycle.h"
#include "core/clock.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/shell_state.h"
#include "kit/furniture/space_back_handler.h"
#include "kit/ui/after_first_paint.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "features/home/shell_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/settings/backup/cloud_sync.h"
#include "features/setlist/setlist_controller.h"
#include "features/shell/quick_create.h"
#include "features/shell/spaces_bar.h"
#include "platform/haptics.h"
#include "services/announcement_service.h"
#include "services/notification_service.h"
#include "services/update_service.h"
#include "services/update_texts.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QStackedWidget>

namespace {

// The const_cast is needed because isStillShown takes a QPointer to a non-const QWidget.
bool stillShown(const RootShell* shell) { return isStillShown(QPointer<QWidget>(const_cast<RootShell*>(shell))); }

// Fades page in or out over the landing's cross-fade time, then calls done.
void fade(QWidget* page, bool in, std::function<void()> done)
{
    // Starts at the opposite end of the fade, so the page does not flash at its final opacity
    // before the first step. Fading out, t = 0.25 gives an opacity of 0.75. Each step looks the
    // effect up on the page again instead of keeping a pointer, because Qt deletes an effect once
    // it is replaced or cleared.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(in ? 0 : 1);
    page->setGraphicsEffect(effect);
    QPointer<QWidget> guard(page);
    animate(page, RootShell::kLandingFadeMs, in ? QEasingCurve::OutCubic : QEasingCurve::InCubic,
        [guard, in](double t) {
            if (guard)
                if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(guard->graphicsEffect()))
                    e->setOpacity(in ? t : 1 - t);
        },
        [guard, done = std::move(done)]() {
            // Nested effects of the page paint badly under an opacity effect: drop it when still.
            if (guard)
                guard->setGraphicsEffect(nullptr);
            if (done)
                done();
        });
}

} // namespace

RootShell::RootShell(ShellScope& scope, LandingFactory landing, std::shared_ptr<UrlLauncher> launcher, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_makeLanding(std::move(landing)), m_launcher(std::move(launcher))
{
    setObjectName(QStringLiteral("rootShell"));
    // Every new shell opens on Home over Songs, whatever an earlier shell left.
    ShellState& state = ShellState::instance();
    state.setLandingVisible(true);
    state.setTabIndex(0);

    m_spaces = new QStackedWidget(this);
    m_spaces->setObjectName(QStringLiteral("rootShell.spaces"));
    m_landingLayer = new QWidget(this);
    m_landingLayer->setObjectName(QStringLiteral("rootShell.landing"));
    m_bar = new SpacesBar(this);
    connect(m_bar, &SpacesBar::itemClicked, this, [this](int index) { switchTo(index, nullptr); });
    connect(m_bar, &SpacesBar::createClicked, this, [this]() { fireAndForget(quickCreate(this)); });

    // Already agrees with the state set above, so the applyState call below sees no flip and does
    // not make a second Home.
    m_shownLanding = true;
    // Home is there from the start: nothing changes, so nothing fades, and the spaces under it,
    // covered, are built once the first frame is on screen.
    showHome(false);
    applyState();
    // Connected only after the first applyState, so the setup above does not reach this shell
    // through the signal.
    connect(&state, &ShellState::changed, this, &RootShell::applyState);

    if (NotificationService* notifications = NotificationService::instance())
        notifications->setTapHandler([shell = QPointer<RootShell>(this)](std::optional<QString> payload) {
            if (shell)
                shell->onNotificationTap(std::move(payload));
        });
    connect(&m_scope.lifecycle(), &AppLifecycle::resumed, this, &RootShell::checkCloud);
    afterFirstPaint(this, [this]() { afterFirstFrame(); });
}

RootShell::~RootShell()
{
    // Finishing a card may take it out of the list meanwhile: work on a copy.
    const QList<NoticeCardHandle> open = m_openCards;
    for (const NoticeCardHandle& card : open)
        card.finish();
    // The handler belongs to a service that is not owned by this shell, so it is taken back here.
    if (NotificationService* notifications = NotificationService::instance())
        notifications->setTapHandler({});
}

QWidget* RootShell::spacePage(int index)
{
    if (index < 0 || index > 3)
        return nullptr;
    buildSpaces();
    return m_spacePages[index];
}

void RootShell::buildSpaces()
{
    if (m_spacesBuilt)
        return;
    // Set before the page factories run, so a page that calls back into the shell while being made
    // cannot start a second build.
    m_spacesBuilt = true;
    const AppRoutes& routes = m_scope.routes();
    const std::function<QWidget*()>* spaces[] = {&routes.songsSpace, &routes.studioSpace, &routes.gigsSpace, &routes.toolsSpace};
    for (int i = 0; i < 4; ++i) {
        QWidget* page = *spaces[i] ? (*spaces[i])() : nullptr;
        m_spacePages[i] = page;
        // An empty slot still gets a blank widget, so that stack positions equal space indices:
        // without a studio page, gigs stays at 2. m_spacePages keeps the nullptr, which is what
        // spacePage reports.
        m_spaces->addWidget(page ? page : new QWidget);
    }
    // While the stack was empty, applyState's setCurrentIndex had no page to select and Qt ignored
    // it, so the index is applied again now.
    m_spaces->setCurrentIndex(ShellState::instance().tabIndex());
}


void RootShell::switchTo(int index, Navigator* nav)
{
    // Checked before the navigator is touched: a bad index such as 4 pops no pages and changes no
    // state.
    if (index < 0 || index > 3)
        return;
    if (nav)
        nav->popUntilFirst();
    ShellState::instance().setLandingVisible(false);
    ShellState::instance().setTabIndex(index);
}

void RootShell::showLanding(Navigator* nav)
{
    if (nav)
        nav->popUntilFirst();
    ShellState::instance().setLandingVisible(true);
}

void RootShell::backRequested()
{
    if (ShellState::instance().landingVisible())
        return;
    buildSpaces();
    // The current space is asked first and may use up the request, for instance to step back
    // inside itself. Only when it has no handler, or its handler declines, does the shell go Home.
    if (auto* handler = dynamic_cast<SpaceBackHandler*>(m_spaces->currentWidget()); handler && handler->handleBack())
        return;
    showLanding(nullptr);
}

void RootShell::applyState()
{
    const ShellState& state = ShellState::instance();
    m_spaces->setCurrentIndex(state.tabIndex());
    // Compared with what is already on screen, so a change of tab alone, or a repeated signal,
    // neither rebuilds nor fades Home.
    if (state.landingVisible() != m_shownLanding) {
        m_shownLanding = state.landingVisible();
        if (m_shownLanding)
            showHome(true);
        else
            hideHome();
    }
    // On Home no space is selected in the bar, hence -1.
    m_bar->setSelectedIndex(state.landingVisible() ? -1 : state.tabIndex());
}

void RootShell::showHome(bool fadeIn)
{
    // Undoes what hideHome set; otherwise clicks on the new Home would fall through to the spaces.
    m_landingLayer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_landingLayer->show();
    // The widget raised last ends up on top of its siblings: first the layer goes over the spaces,
    // then the bar goes over the layer.
    m_landingLayer->raise();
    m_bar->raise();
    m_bar->createButton()->raise();
    QWidget* home = m_makeLanding ? m_makeLanding(m_landingLayer) : nullptr;
    if (!home) {
        m_spaces->hide();
        return;
    }
    // The factory may ignore the parent it is given. setParent hides a widget, so show() has to
    // come after it.
    if (home->parentWidget() != m_landingLayer)
        home->setParent(m_landingLayer);
    home->setGeometry(m_landingLayer->rect());
    home->show();
    m_landing = home;
    // Covered spaces take no focus and are hidden from assistive tools.
    if (fadeIn) {
        // The spaces stay visible under the fade and are hidden when it ends, but only if this
        // Home is still the current one. If the user picks a space 100 ms in, hideHome clears
        // m_landing and shows the spaces; the fade ending 200 ms later must not hide them again.
        const QPointer<QWidget> shown(home);
        fade(home, true, [this, shown]() {
            if (shown && shown == m_landing)
                m_spaces->hide();
        });
    } else {
        m_spaces->hide();
    }
    home->setFocus();
}

void RootShell::hideHome()
{
    // The spaces must exist and be visible before Home starts to fade, since they are what shows
    // through it.
    buildSpaces();
    m_spaces->show();
    // Home stays on top for the whole fade, so clicks are let through to the space below from the
    // start.
    m_landingLayer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* leaving = m_landing;
    // Cleared at once rather than after the fade: landingPage() then reports no Home, and a
    // fade-in still running can tell that its page is no longer current.
    m_landing = nullptr;
    if (QWidget* current = m_spaces->currentWidget())
        current->setFocus();
    if (!leaving)
        return;
    // The page may be destroyed with the shell during the fade, so it is deleted only if it still
    // exists.
    const QPointer<QWidget> gone(leaving);
    fade(leaving, false, [gone]() {
        if (gone)
            gone->deleteLater();
    });
}

void RootShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void RootShell::layOut()
{
    const int barHeight = qRound(SpacesBar::barHeight());
    const QRect body(0, 0, width(), std::max(0, height() - barHeight));
    m_spaces->setGeometry(body);
    m_landingLayer->setGeometry(body);
    // Takes in every direct child, because a Home fading out and a newly made one can share the
    // layer for a moment.
    for (QWidget* child : m_landingLayer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(m_landingLayer->rect());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a height of 800
    // and a bar of 80 the body covers rows 0 to 719 and the bar starts at 720. In a window shorter
    // than the bar the body is empty and the bar starts at 0.
    m_bar->setGeometry(0, body.bottom() + 1, width(), barHeight);
}

// ---- start-up work

void RootShell::afterFirstFrame()
{
    buildSpaces();
    if (!stillShown(this))
        return;
    if (NotificationService* notifications = NotificationService::instance()) {
        // Shell and service are passed as parameters, not captured: a coroutine copies its
        // parameters into its frame, while captures would vanish with the temporary lambda at the
        // first suspension.
        fireAndForget([](QPointer<RootShell> shell, NotificationService* service) -> QCoro::Task<> {
            const std::optional<QString> payload = co_await service->consumeLaunchPayload();
            if (shell && stillShown(shell))
                shell->onNotificationTap(payload);
        }(this, notifications));
    }
    connect(&m_scope.authController(), &AuthController::changed, this, &RootShell::checkCloud);
    checkCloud();
    // Queue order is display order: the announcement is not even asked for until the update step,
    // including its card, is over.
    enqueueCard(offerUpdate);
    enqueueCard(offerAnnouncement);
}

void RootShell::checkCloud()
{
    if (!stillShown(this))
        return;
    const AuthController& auth = m_scope.authController();
    std::shared_ptr<AccountUser> user = auth.user();
    // Returns before the time stamp is written, so a call made while signed out does not delay the
    // check that follows signing in.
    if (auth.status() != AuthStatus::signedIn || !user)
        return;
    const LocalDateTime now = m_scope.clock().now();
    // The throttle is 900,000,000 µs, or 15 minutes. After a check at 10:00, coming back to the
    // app at 10:14 does nothing, and at 10:15 the next check goes through.
    if (m_lastCloudCheck
        && now.microsecondsSinceEpoch() - m_lastCloudCheck->microsecondsSinceEpoch() < kCloudCheckThrottleUs)
        return;
    // Stamped first, so a check that fails is throttled too.
    m_lastCloudCheck = now;
    Navigator* root = Navigator::of(this, true);
    // A depth of 1 is the root page alone; without a navigator there is nothing that could lie
    // over the shell either.
    const bool nothingOver = !root || root->depth() <= 1;
    fireAndForget(m_scope.cloudSync().maybeOfferCloudSync(this, std::move(user), nothingOver));
}

void RootShell::enqueueCard(std::function<QCoro::Task<>(QPointer<RootShell>)> step)
{
    m_cardSteps.push_back(std::move(step));
    // A QCoro task starts running when called, so the flag is already set if the first step is
    // waiting when the next is queued. That one is then picked up by the running loop instead of
    // starting a second one, which would show two cards together.
    if (!m_cardsRunning)
        fireAndForget(runCards(this));
}

QCoro::Task<> RootShell::runCards(QPointer<RootShell> shell)
{
    shell->m_cardsRunning = true;
    while (shell && !shell->m_cardSteps.empty()) {
        // Moved out and popped before the wait: the step then lives in this coroutine's frame, and
        // stays valid even if the shell and its queue are destroyed while it runs.
        auto step = std::move(shell->m_cardSteps.front());
        shell->m_cardSteps.pop_front();
        // A step whose turn comes while the shell is not shown is dropped, not kept for later.
        if (!stillShown(shell))
            continue;
        try {
            co_await step(shell);
        } catch (...) {
            // One step's failure must not hold back the cards after it.
            reportUncaughtError(std::current_exception());
        }
    }
    if (shell)
        shell->m_cardsRunning = false;
}

QCoro::Task<> RootShell::showCard(QPointer<RootShell> shell, NoticeCardHandle handle)
{
    shell->m_openCards.append(handle);
    // Returning only when the card has gone is what makes runCards hold back the next one.
    co_await handle.completion();
    // Handles are copies, so the entry is found by the state they share. The shell's destructor
    // also ends this wait, by finishing the open cards.
    if (shell)
        shell->m_openCards.removeIf([&handle](const NoticeCardHandle& open) { return open.state() == handle.state(); });
}

QCoro::Task<> RootShell::offerUpdate(QPointer<RootShell> shell)
{
    // The reference is used after the wait and by the card's buttons, so the service has to
    // outlive both.
    UpdateService& updates = shell->m_scope.updates();
    const std::optional<QString> version = co_await updates.updateWorthAnnouncing();
    if (!version || !shell || !stillShown(shell))
        co_return;
    const QString v = *version;
    const NoticeCardHandle handle = showNoticeCard(shell, shell->m_scope.themeController(), QStringLiteral("Download"),
        QStringLiteral("UPDATE READY"), QStringLiteral("system_update"),
        QStringLiteral("Melvarra ") + v + QStringLiteral(" is out (you have ") + QLatin1String(appinfo::kVersion)
            + QStringLiteral("). ") + updatetexts::cardAdvice(),
        [&updates]() { updates.openDownloadPage(); }, QStringLiteral("Not now"),
        [&updates, v]() { fireAndForget(updates.decline(v)); });
    co_await showCard(shell, handle);
}

QCoro::Task<> RootShell::offerAnnouncement(QPointer<RootShell> shell)
{
    AnnouncementService& announcements = shell->m_scope.announcements();
    const std::optional<Announcement> announcement = co_await announcements.announcementWorthShowing();
    if (!announcement || !shell || !stillShown(shell))
        co_return;
    const NoticeCardHandle handle = showAnnouncementCard(
        shell, shell->m_scope.themeController(), *announcement, announcements, shell->m_launcher);
    co_await showCard(shell, handle);
}

// ---- reminders

void RootShell::onNotificationTap(std::optional<QString> payload)
{
    if (!payload || !stillShown(this))
        return;
    // The rest after the four characters of "gig:" is the setlist's id, so "gig:abc" looks up
    // "abc". Payloads of any other form than the two handled here are ignored.
    if (payload->startsWith(QLatin1String("gig:")))
        fireAndForget(routeToGig(this, payload->mid(4)));
    else if (*payload == QLatin1String("practice"))
        launchInto(1, {});
}

QCoro::Task<> RootShell::routeToGig(QPointer<RootShell> shell, QString setlistId)
{
    // A reminder may arrive before the gigs have loaded; look the gig up only once they have.
    ShellScope& scope = shell->m_scope;
    try {
        co_await scope.whenSetlistsLoaded();
    } catch (...) {
        // A failed load drops the reminder, like a gig deleted since.
        co_return;
    }
    if (!shell || !stillShown(shell))
        co_return;
    std::shared_ptr<Setlist> setlist = scope.setlists().setlistById(setlistId);
    // The gig may have been deleted since the reminder was set; the app then stays where it is.
    if (!setlist)
        co_return;
    // The page is pushed from the callback, after launchInto has cleared the root navigator and
    // switched to the gigs, so going back from it leads to them.
    shell->launchInto(2, [shell, setlist]() {
        if (!shell)
            return;
        const AppRoutes& routes = shell->m_scope.routes();
        if (!routes.setlistPage)
            return;
        if (Navigator* root = Navigator::of(shell, true))
            if (QWidget* page = routes.setlistPage(setlist))
                root->pushRoute(new Route(RouteKind::page, page, QStringLiteral("setlistPage")));
    });
}

void RootShell::launchInto(int index, const std::function<void()>& then)
{
    if (!stillShown(this))
        return;
    // Clearing comes before then() runs; the other way round it would remove the page that then()
    // has just pushed.
    if (Navigator* root = Navigator::of(this, true))
        root->popUntilFirst();
    switchTo(index, nullptr);
    if (then)
        then();
}

// ---- quick create

QCoro::Task<> RootShell::quickCreate(QPointer<RootShell> shell)
{
    Haptics::current().medium();
    const std::optional<QString> result = co_await showQuickCreate(shell);
    if (!result || !shell || !stillShown(shell))
        co_return;
    const AppRoutes& routes = shell->m_scope.routes();
    // Both results open the same route; the last argument is true only for "record".
    if (*result == QLatin1String("song") || *result == QLatin1String("record")) {
        if (routes.newIdea)
            routes.newIdea(shell, QString(), *result == QLatin1String("record"));
        co_return;
    }
    // A demo nobody can open would be litter.
    if (*result != QLatin1String("demo") || !routes.demoProject)
        co_return;
    // Empty title, lyrics and artist, and no source song.
    const ProjectPtr project = co_await shell->m_scope.performances().createProject(QString(), QString(), {});
    // Creating the project is another wait, so the shell is tested again before its navigator is
    // used.
    if (!project || !shell || !stillShown(shell))
        co_return;
    Navigator* root = Navigator::of(shell, true);
    QWidget* page = root && routes.demoProject ? routes.demoProject(project->id) : nullptr;
    if (page)
        co_await root->pushPage(page, QStringLiteral("demoProject"));
}
