/*
 * Handles what the player does during a song: keys, swipes and controls end in a few shared moves
 * on the scroller, the overlays and the navigator. Keys pass through onKey(), where a blackout
 * takes precedence over everything else. Moving within a set never reloads this widget: upNext()
 * or the previous-song lookup picks a song, the current one is wound down and saved, and
 * replaceWith() swaps in a new screen. The m_leaving flag is shared by nextSong() and back(), so
 * once either has begun, neither runs again. Work that outlasts a call holds the screen through a
 * QPointer where it must check that it still exists.
 */
#include "features/setlist/screens/performance_screen.h"

#include "core/async.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/undo_snack_bar.h"
#include "features/lyrics/ui/chord_diagram_card.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/ui/qt_scroll_position.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/screens/stage_controls.h"
#include "features/setlist/screens/stage_display_sheet.h"
#include "features/setlist/screens/stage_overlays.h"
#include "platform/haptics.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLocale>
#include <QTime>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The stage view's controls, its jumps within the song, its sheets, its moves through the set and its keys.

namespace {

constexpr qint64 kControlsHideMs = 5000;
// The blackout clock shows no seconds, so a 20 s refresh lets the displayed minute lag by about 20
// s at most.
constexpr qint64 kBlackoutRefreshMs = 20'000;

// A full cue over a black barrier: white, bold, scrolling when long; any press closes it.
class FullCue final : public QScrollArea
{
public:
    // The scroll area resizes the label to fill the viewport, so a short cue sits centred while a
    // long wrapped one grows past the viewport and scrolls.
    explicit FullCue(const QString& text)
    {
        setObjectName(QStringLiteral("stage.fullCue"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setStyleSheet(QStringLiteral("background: transparent;"));
        auto* label = new TextLabel(text, &TypeScale::headlineMedium);
        label->setObjectName(QStringLiteral("stage.fullCue.text"));
        label->setColour(Qt::white);
        label->setWeight(700);
        // Copied after setWeight() so the bold weight carries over; only the size is replaced with
        // a fixed 30 px.
        QFont font = label->font();
        font.setPixelSize(30);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(32, 32, 32, 32);
        setWidget(label);
        // The label covers most or all of the viewport and receives the mouse events there, so
        // both are watched; otherwise a tap on the text or beside it could be missed.
        label->installEventFilter(this);
        viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Closes on release, not on press. Returning false lets the watched widget still handle
        // the event.
        if (event->type() == QEvent::MouseButtonRelease)
            closeRouteOf(this);
        return false;
    }
};

} // namespace

// ---- Controls

void PerformanceScreen::setTranspose(int step)
{
    // The step is relative and the total stays within -11 to 11: at 10, a step of 2 gives 11. Only
    // m_transpose changes here; persistSong() stores it when the screen is left.
    markEngaged();
    m_transpose = std::clamp(m_transpose + step, -kTransposeLimit, kTransposeLimit);
    if (m_transposeControl)
        m_transposeControl->setValue(m_transpose);
    rebuildSheet();
}

void PerformanceScreen::toggleControls()
{
    // A countdown left from an earlier opening must not hide a panel that has just been reopened,
    // so it is cancelled first. Only opening starts a new one.
    m_controlsTimer.cancel();
    showPanel(!m_controlsShown);
    if (m_controlsShown)
        armControlsTimer();
}

void PerformanceScreen::armControlsTimer()
{
    m_controlsTimer.start(kControlsHideMs, [self = QPointer<PerformanceScreen>(this)] {
        if (self)
            self->showPanel(false);
    });
}

// Fades and slides the controls panel over 200 ms. The state flag and the button change at once,
// so a toggle during the animation already sees the new state.
void PerformanceScreen::showPanel(bool shown)
{
    m_controlsShown = shown;
    if (m_panelButton)
        m_panelButton->setSelected(shown);
    if (!m_panel)
        return;
    // The cast is unchecked: the panel must carry a QGraphicsOpacityEffect as its graphics effect.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_panel->graphicsEffect());
    const QRect rest = m_panel->geometry();
    // The panel travels 8% of its height, so a 200 px panel starts 16 px below its resting place
    // when opening and ends there when closing.
    const int slide = int(rest.height() * 0.08);
    if (shown) {
        m_panel->show();
        m_panel->raise();
    }
    animate(m_panel, 200, QEasingCurve::OutCubic,
        [this, effect, rest, slide, shown](double t) {
            const double seen = shown ? t : 1 - t;
            effect->setOpacity(seen);
            m_panel->move(rest.x(), rest.y() + int((1 - seen) * slide));
        },
        [this, rest, shown] {
            // Puts the panel back at its resting position even after hiding, because the next call
            // reads the geometry as the resting place. Hiding waits until here so the fade-out can
            // be seen.
            m_panel->move(rest.topLeft());
            if (!shown)
                m_panel->hide();
        });
}

void PerformanceScreen::setBlackout(bool on)
{
    // Repeated calls with the same state do nothing, so the scroller is paused and the refresh
    // timer started once per blackout. Lifting the blackout does not resume scrolling.
    if (on == m_blackout)
        return;
    if (on)
        m_scroller->pause();
    m_blackoutTimer.cancel();
    m_blackout = on;
    if (on) {
        // Texts are filled in before the layer is shown, so it never appears with the times of an
        // earlier blackout.
        refreshBlackout();
        m_blackoutLayer->setGeometry(rect());
        m_blackoutLayer->show();
        m_blackoutLayer->raise();
    } else {
        m_blackoutLayer->hide();
    }
}

void PerformanceScreen::refreshBlackout()
{
    const LocalDateTime::Fields now = m_scope.clock().now().fields();
    const QString time = QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(now.hour, now.minute), QLocale::ShortFormat);
    QString set;
    ShowClock& clock = m_scope.showClock();
    // The elapsed time appears only when the show clock belongs to this set and has a value;
    // otherwise the set text stays empty.
    if (m_setlist && clock.isFor(m_setlist->id))
        if (const auto elapsed = clock.elapsed())
            set = QStringLiteral("set ") + formatClock(*elapsed);
    m_blackoutLayer->setTexts(time, set);
    // Each refresh schedules the next one. The chain ends when the screen is gone or the blackout
    // has been lifted.
    m_blackoutTimer.start(kBlackoutRefreshMs, [self = QPointer<PerformanceScreen>(this)] {
        if (self && self->m_blackout)
            self->refreshBlackout();
    });
}

void PerformanceScreen::startCountOff()
{
    markEngaged();
    m_countOffTimer.cancel();
    // One beat is 60000 ms divided by the tempo, so 120 BPM gives 500 ms. The clamp rules out
    // division by zero and keeps a beat between 200 and 2000 ms.
    const qint64 beatMs = std::lround(60000.0 / std::clamp(metronomeBpm(), 30, 300));
    // Beat 1 shows immediately, without waiting for the timer. The button stays disabled until the
    // count ends, so it cannot start a second count over this one.
    m_countOff = 1;
    if (m_countOffScrim)
        m_countOffScrim->setBeat(1);
    if (m_countOffButton)
        m_countOffButton->setEnabled(false);
    m_countOffTimer.start(beatMs, [this, beatMs] { countOffTick(beatMs); });
}

void PerformanceScreen::countOffTick(qint64 beatMs)
{
    // Beats 2 to 4 each start the timer for the next. The fifth tick resets to 0, so beat 4 also
    // lasts its full length: at 500 ms a beat the count takes 2 s.
    ++m_countOff;
    if (m_countOff <= 4) {
        if (m_countOffScrim)
            m_countOffScrim->setBeat(m_countOff);
        m_countOffTimer.start(beatMs, [this, beatMs] { countOffTick(beatMs); });
        return;
    }
    m_countOff = 0;
    if (m_countOffScrim)
        m_countOffScrim->setBeat(0);
    if (m_countOffButton)
        m_countOffButton->setEnabled(true);
}

// ---- Sections, cues, sheets

void PerformanceScreen::jumpToSection(int index)
{
    markEngaged();
    // Section positions exist only once the sheet is built and laid out; before that, or for an
    // index out of range, the jump is dropped.
    if (index < 0 || index >= m_sections.size() || !m_sheet || !m_position->isLaidOut())
        return;
    const int top = m_sheet->sectionTop(m_sectionKeys.at(index));
    if (top < 0)
        return;
    // Automatic scrolling is paused so that it does not compete with the animated jump.
    m_scroller->pause();
    const double inArea = m_sheet->mapTo(m_sheetHolder, QPoint(0, top)).y();
    // Places the section 30% down the viewport, leaving some preceding lines visible. With a top
    // of 1000 and an 800 px viewport the target is 760; a top of 100 would give -140 and is
    // clamped to 0.
    const double target = std::clamp(inArea - 0.3 * m_area->viewport()->height(), 0.0, m_position->maxExtent());
    m_position->animateTo(target, 300);
}

bool PerformanceScreen::jumpToLabelled(int n)
{
    int seen = 0;
    for (int i = 0; i < m_sections.size(); ++i) {
        // Counts only labelled sections, starting from 1. With labels on sections 0 and 2 but not
        // 1, n = 2 jumps to index 2. Returns false when there are fewer than n.
        if (m_sections.at(i).label && ++seen == n) {
            jumpToSection(i);
            return true;
        }
    }
    return false;
}

void PerformanceScreen::showSections()
{
    m_scroller->pause();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    for (int i = 0; i < m_sections.size(); ++i) {
        if (!m_sections.at(i).label)
            continue;
        auto* tile = new ListTile(QStringLiteral("short_text"), *m_sections.at(i).label);
        tile->setObjectName(QStringLiteral("stageSections.%1").arg(i));
        tile->setClickable(true);
        // The tile closes the sheet with its index in m_sections, not its row number, since
        // unlabelled sections have no row.
        connect(tile, &ListTile::clicked, content, [content, i] { closeRouteOf(content, i); });
        column->addWidget(tile);
    }
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its own frame while captures would vanish with the lambda object.
    auto run = [](QPointer<PerformanceScreen> self, QWidget* content) -> QCoro::Task<> {
        BottomSheetOptions options;
        options.showDragHandle = true;
        options.name = QStringLiteral("stageSections");
        QCoro::Task<QVariant> shown = showBottomSheet(self, content, options);
        const QVariant chosen = co_await std::move(shown);
        // The screen may have been destroyed while the sheet was open, and a sheet dismissed
        // without a choice yields an invalid value; neither leads to a jump.
        if (self && chosen.isValid())
            self->jumpToSection(chosen.toInt());
    };
    fireAndForget(run(this, content));
}

void PerformanceScreen::showFullCue(const QString& text)
{
    auto run = [](QPointer<PerformanceScreen> self, QString text) -> QCoro::Task<> {
        auto* content = new FullCue(text);
        if (!self)
            co_return;
        Navigator* navigator = Navigator::of(self, true);
        if (!navigator) {
            // Without a navigator no route takes over the content, so it has to be deleted here.
            delete content;
            co_return;
        }
        auto* route = new Route(RouteKind::dialog, content, QStringLiteral("stageCue"));
        route->setBarrierOpacity(0.8);
        QCoro::Task<QVariant> shown = navigator->push(route);
        co_await std::move(shown);
    };
    fireAndForget(run(this, text));
}

void PerformanceScreen::showChordDiagram(const QString& chord)
{
    auto* card = new ChordDiagramCard(chord);
    card->setObjectName(QStringLiteral("stage.chordDiagram"));
    // The card's events go to this screen's eventFilter().
    card->installEventFilter(this);
    Navigator* navigator = Navigator::of(this, true);
    if (!navigator) {
        delete card;
        return;
    }
    auto* route = new Route(RouteKind::dialog, card, QStringLiteral("stageChord"));
    navigator->pushRoute(route);
}

void PerformanceScreen::openTuner()
{
    // Scrolling stops even when no tuner is available and nothing opens.
    m_scroller->pause();
    const ToolLookup& tools = m_scope.toolLookup();
    if (!tools.toolById(QStringLiteral("tuner")))
        return;
    fireAndForget(tools.showToolSheet(this, QStringLiteral("tuner")));
}

void PerformanceScreen::openSongSearch()
{
    m_scroller->pause();
    const AppRoutes& routes = m_scope.routes();
    // The search route is optional; when it is not set, the call only pauses the scroller.
    if (routes.songSearch)
        pushRoutePage(this, routes.songSearch(), QStringLiteral("songSearch"));
}

void PerformanceScreen::openDisplaySheet()
{
    fireAndForget(showStageDisplaySheet(this, m_scope.stageSettings()));
}

// ---- Moving through the set

std::shared_ptr<Setlist> PerformanceScreen::currentSet() const
{
    if (!m_setlist)
        return nullptr;
    // Prefers the controller's current record of the set over the one handed in at opening, which
    // serves as the fallback when the id is not found. Null means the song was opened outside a
    // set.
    if (std::shared_ptr<Setlist> held = m_scope.setlists().setlistById(m_setlist->id))
        return held;
    return m_setlist;
}

std::shared_ptr<Song> PerformanceScreen::librarySong(const QString& id) const
{
    return m_scope.setlists().songById(id);
}

std::optional<SetStep> PerformanceScreen::upNext() const
{
    const std::shared_ptr<Setlist> set = currentSet();
    if (!set)
        return std::nullopt;
    auto lookup = [this](const QString& id) { return librarySong(id); };
    // A rehearsal follows the set order, while a show looks for the next song not yet played. Both
    // resolve song ids through the library lookup.
    return m_rehearsal ? nextInSetOrder(*set, m_song->id, lookup) : nextUnplayedInSet(*set, m_song->id, lookup);
}

void PerformanceScreen::replaceWith(std::shared_ptr<Song> song, QStringList cues)
{
    // The new screen is created only after a navigator has been found. It inherits the set and the
    // rehearsal mode, while transposition, timers and the engaged flag start afresh.
    Route* route = Route::of(this);
    Navigator* navigator = route ? route->navigator() : nullptr;
    if (!navigator)
        return;
    auto* next = new PerformanceScreen(m_scope, std::move(song), m_setlist, m_rehearsal, std::move(cues));
    navigator->replace(route, new Route(RouteKind::page, next, QStringLiteral("stageView")));
}

void PerformanceScreen::nextSong(const SetStep& step, bool markCurrent)
{
    if (m_leaving)
        return;
    // Set before anything else, so a second key press or swipe cannot mark or replace twice.
    m_leaving = true;
    Haptics::current().medium();
    m_scroller->pause();
    m_metro->stop();
    persistSong();
    // Rehearsals never mark a song. In a show the caller decides: the next key passes true, a
    // swipe passes wasPerformed().
    if (!m_rehearsal && markCurrent)
        runWrite(this, m_scope.setlists().markPlayed(m_setlist, m_song->id));
    // The host is looked up through this widget, so this comes before the screen is replaced.
    if (SnackBarHost* host = SnackBarHost::of(this))
        host->hideCurrent();
    replaceWith(step.song, step.cues);
}

// Going back saves the song but marks nothing as played, and the previous song opens without cues.
void PerformanceScreen::goPrevious()
{
    const std::shared_ptr<Setlist> set = currentSet();
    if (!set)
        return;
    std::shared_ptr<Song> previous = previousInSetOrder(*set, m_song->id, [this](const QString& id) { return librarySong(id); });
    if (!previous)
        return;
    Haptics::current().medium();
    m_scroller->pause();
    m_metro->stop();
    persistSong();
    replaceWith(std::move(previous), {});
}

void PerformanceScreen::toTopOrPrevious()
{
    const std::shared_ptr<Setlist> set = currentSet();
    if (set && previousInSetOrder(*set, m_song->id, [this](const QString& id) { return librarySong(id); }))
        goPrevious();
    else
        m_scroller->toTop();
}

void PerformanceScreen::handleSwipe(double velocity, double distance)
{
    // Swipes act only within a set. This check also guarantees that currentSet() below is not
    // null.
    if (!m_setlist)
        return;
    switch (swipeMove(velocity, distance)) {
    case SwipeMove::next:
        if (std::optional<SetStep> next = upNext())
            nextSong(*next, wasPerformed());
        break;
    case SwipeMove::previous: {
        const std::shared_ptr<Setlist> set = currentSet();
        if (previousInSetOrder(*set, m_song->id, [this](const QString& id) { return librarySong(id); })) {
            goPrevious();
        } else {
            // At the first song a backward swipe returns to the top instead. The haptic is given
            // here because goPrevious(), which has its own, is not called.
            Haptics::current().medium();
            m_scroller->toTop();
        }
        break;
    }
    case SwipeMove::none:
        break;
    }
}

QCoro::Task<> PerformanceScreen::back()
{
    if (m_leaving)
        co_return;
    m_leaving = true;
    QPointer<PerformanceScreen> self(this);
    m_scroller->pause();
    m_metro->stop();
    // Saved before the wait below, after which the screen may no longer exist.
    persistSong();
    if (m_setlist && !m_rehearsal && wasPerformed() && isStillShown(QPointer<QWidget>(this))) {
        // The title, controller, set and song id are held in locals so that the undo action needs
        // nothing from this screen, which is closed by the time it can be used.
        const QString title = m_song->title.trimmed().isEmpty() ? QStringLiteral("Song") : m_song->title.trimmed();
        SetlistController& controller = m_scope.setlists();
        const std::shared_ptr<Setlist> setlist = m_setlist;
        const QString songId = m_song->id;
        QCoro::Task<bool> marking = awaitWrite(this, controller.markPlayed(setlist, songId));
        const bool marked = co_await std::move(marking);
        // The screen can be destroyed during the write, so no member may be touched before this
        // check.
        if (!self)
            co_return;
        if (marked && isStillShown(QPointer<QWidget>(this))) {
            // The bar stays on the page the user goes back to.
            SnackBarHost* host = SnackBarHost::of(this);
            showUndoSnackBar(this, QStringLiteral("“") + title + QStringLiteral("” marked as played"),
                [&controller, setlist, songId] { fireAndForget(controller.markPlayed(setlist, songId, false)); }, host);
        }
    }
    // Closing happens whether or not the mark was made, so a failed write does not keep the user
    // on the stage view.
    closeRouteOf(this);
}

// ---- Input

bool PerformanceScreen::event(QEvent* event)
{
    // In the blackout a key only wakes the stage: the window's shortcuts (Escape's back, Ctrl+K)
    // would otherwise take it first and leave the show in the dark.
    if (event->type() == QEvent::ShortcutOverride && m_blackout) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which reaches
        // onKey() and lifts the blackout.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PerformanceScreen::keyPressEvent(QKeyEvent* event)
{
    if (onKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool PerformanceScreen::onKey(QKeyEvent* event)
{
    // The key that lifts the blackout is used up: Space, for instance, wakes the stage without
    // starting the scroller.
    if (m_blackout) {
        setBlackout(false);
        return true;
    }
    // One press moves a third of the screen height, 300 px on a 900 px screen, so most of the text
    // stays in view.
    const double step = height() / 3.0;
    const bool repeat = event->isAutoRepeat();
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        m_scroller->nudge(step);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        m_scroller->nudge(-step);
        return true;
    default:
        break;
    }
    // Only the scroll keys above act on auto-repeat. Holding a key must not toggle playback
    // repeatedly or run through several songs.
    if (repeat)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
        markEngaged();
        m_scroller->toggle();
        return true;
    case Qt::Key_Left:
    case Qt::Key_MediaPrevious:
        toTopOrPrevious();
        return true;
    case Qt::Key_Home:
        m_scroller->toTop();
        return true;
    case Qt::Key_Right:
    case Qt::Key_N:
    case Qt::Key_MediaNext:
        if (std::optional<SetStep> next = upNext())
            nextSong(*next, true);
        // Counts as handled even at the end of the set, so the key is not passed on to the base
        // class.
        return true;
    case Qt::Key_B:
        setBlackout(true);
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isDigit()) {
        const int n = text.at(0).digitValue();
        // Digits 1 to 9 pick the labelled section of that number. A 0, or a number with no
        // matching section, is left unhandled and goes on to QWidget.
        return n >= 1 && jumpToLabelled(n);
    }
    return false;
}

