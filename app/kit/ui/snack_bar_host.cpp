/*
 * Shows one snack bar at the bottom and one banner at the top of an area, on a layer that covers
 * it. Each has a State shared by the host and the handles; a set reason means closed. show() and
 * showBanner() close the predecessor, build the surface and slide it in. Action, timer, handles
 * and hide calls end in close(), which settles the state, starts the exit animation and then tells
 * the listeners. A closed bar thus stays on the layer for a moment though the host no longer
 * counts it as current.
 */
#include "kit/ui/snack_bar_host.h"

#include "core/clock.h"
#include "kit/ui/button.h"
#include "kit/ui/motion.h"
#include "kit/ui/pass_through_layer.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

struct SnackBarHandle::State {
    QString text;
    // Empty while the bar shows; set once and not changed afterwards.
    std::optional<SnackBarClosedReason> reason;
    std::vector<std::function<void(SnackBarClosedReason)>> listeners;
    // Guarded, since a handle may outlive both the host and the bar's widget.
    QPointer<SnackBarHost> host;
    QPointer<QWidget> bar;
    Clock* clock = nullptr;
    Clock::TimerId timer = 0;
    // Tells close() which way the widget leaves: up for a banner, down for a snack bar.
    bool banner = false;
};

namespace {

constexpr int minHeight = 48;

// The layer the bars sit on; it follows its area's size and keeps the current bar placed.
class SnackBarLayer final : public PassThroughLayer
{
public:
    SnackBarLayer(QWidget* area, std::function<void()> onResize)
        : PassThroughLayer(area), m_onResize(std::move(onResize))
    {
        setObjectName(QStringLiteral("snackBarLayer"));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        PassThroughLayer::resizeEvent(event);
        if (m_onResize)
            m_onResize();
    }

private:
    std::function<void()> m_onResize;
};

// The bar: the message (plain text) and an optional action, on the inverse surface.
Surface* makeBar(const QString& text, const std::optional<SnackBarAction>& action, std::function<void()> onAction)
{
    const SnackBarStyle& style = uiTheme().components.snackBar;
    auto* bar = new Surface(&ColorScheme::inverseSurface, CornerRadii::all(style.radius));
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setShadow(BoxShadow{withOpacity(uiColours().shadow, 0.25), QPointF(0, 3), 8, 0});
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, action ? 8 : 16, 0);
    row->setSpacing(8);
    auto* label = new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onInverseSurface);
    label->setObjectName(QStringLiteral("snackBar.text"));
    // Wrapped text makes the height depend on the width, which place() asks for through
    // heightForWidth().
    label->setWordWrap(true);
    label->setContentsMargins(0, 14, 0, 14);
    row->addWidget(label, 1);
    if (action) {
        auto* button = new Button(action->label, ButtonKind::text);
        button->setObjectName(QStringLiteral("snackBar.action"));
        button->setColours(QColor(), uiColours().inversePrimary);
        QObject::connect(button, &QAbstractButton::clicked, button, std::move(onAction));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    bar->setMinimumHeight(minHeight);
    return bar;
}

} // namespace

bool SnackBarHandle::isClosed() const { return !m_state || m_state->reason.has_value(); }

std::optional<SnackBarClosedReason> SnackBarHandle::closedReason() const
{
    return m_state ? m_state->reason : std::nullopt;
}

QString SnackBarHandle::text() const { return m_state ? m_state->text : QString(); }

void SnackBarHandle::close(SnackBarClosedReason reason) const
{
    // Without a host there is nothing left to animate, so the call does nothing.
    if (m_state && !m_state->reason && m_state->host)
        m_state->host->close(m_state, reason);
}

// An empty handle answers at once with dismissed and a closed one with its own reason; otherwise
// fn waits in the shared state until close() runs it.
void SnackBarHandle::onClosed(std::function<void(SnackBarClosedReason)> fn) const
{
    if (!fn)
        return;
    if (!m_state) {
        fn(SnackBarClosedReason::dismissed);
        return;
    }
    if (m_state->reason) {
        fn(*m_state->reason);
        return;
    }
    m_state->listeners.push_back(std::move(fn));
}

SnackBarHost::SnackBarHost(QWidget* area) : QObject(area)
{
    setObjectName(QStringLiteral("snackBarHost"));
    // A resize puts the current bar and banner at rest in the new size. Bars on their way out are
    // left to their exit animation.
    m_layer = new SnackBarLayer(area, [this]() {
        placeCurrent();
        if (m_banner && m_banner->bar)
            placeBanner(m_banner->bar, 0.0);
    });
}

SnackBarHost::~SnackBarHost()
{
    // The reasons are set directly, as close() would start exit animations on widgets deleted a
    // few lines below. Handles that outlive the host then read as closed.
    if (m_current && !m_current->reason) {
        m_current->reason = SnackBarClosedReason::dismissed;
        if (m_current->clock && m_current->timer)
            m_current->clock->cancelTimer(m_current->timer);
    }
    if (m_banner && !m_banner->reason)
        m_banner->reason = SnackBarClosedReason::dismissed;
    // Takes the bars with it. The pointer is null if the area has already deleted the layer.
    delete m_layer.data();
}

SnackBarHandle SnackBarHost::show(const QString& text, std::optional<SnackBarAction> action, qint64 durationMs)
{
    if (m_current)
        close(m_current, SnackBarClosedReason::replaced);
    auto state = std::make_shared<SnackBarHandle::State>();
    state->text = text;
    state->host = this;
    // The callbacks hold the state weakly, so a button or timer does not keep it alive after the
    // bar has closed.
    std::weak_ptr<SnackBarHandle::State> weak = state;
    std::function<void()> onPressed = action ? action->onPressed : std::function<void()>();
    Surface* bar = makeBar(text, action, [this, weak, onPressed]() {
        auto s = weak.lock();
        // A bar already closed, by its timer for instance, ignores a late press while it slides
        // out.
        if (!s || s->reason)
            return;
        // Closed first, so that a bar the callback shows is not taken for this one.
        close(s, SnackBarClosedReason::action);
        if (onPressed)
            onPressed();
    });
    bar->setParent(m_layer);
    state->bar = bar;
    m_current = state;
    // Widgets added to the area since would otherwise cover the layer.
    m_layer->raise();
    // Needed after setParent(), which leaves a widget hidden.
    bar->show();
    QPointer<QWidget> barGuard(bar);
    animate(bar, motion::snackBarEnter, QEasingCurve::OutCubic, [this, barGuard](double t) {
        // Once the bar is closed or replaced it is no longer current, so a running entry stops
        // moving it and does not fight the exit animation.
        if (barGuard && m_current && m_current->bar == barGuard)
            place(barGuard, 1.0 - t);
    });
    // untilClosed is 0, so such a bar gets no timer.
    if (durationMs > 0) {
        state->clock = &Clock::instance();
        state->timer = state->clock->startTimer(durationMs, [this, weak]() {
            if (auto s = weak.lock()) {
                // The timer has fired; clearing the id keeps close() from cancelling it.
                s->timer = 0;
                if (!s->reason && s->host)
                    close(s, SnackBarClosedReason::timedOut);
            }
        });
    }
    return SnackBarHandle(state);
}

void SnackBarHost::hideCurrent()
{
    if (m_current)
        close(m_current, SnackBarClosedReason::dismissed);
}

SnackBarHandle SnackBarHost::current() const { return SnackBarHandle(m_current); }

QWidget* SnackBarHost::currentBar() const { return m_current ? m_current->bar.data() : nullptr; }

SnackBarHandle SnackBarHost::showBanner(QWidget* content)
{
    if (m_banner)
        close(m_banner, SnackBarClosedReason::replaced);
    auto state = std::make_shared<SnackBarHandle::State>();
    state->host = this;
    state->banner = true;
    auto* banner = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(uiTheme().components.snackBar.radius));
    banner->setObjectName(QStringLiteral("banner"));
    banner->setShadow(BoxShadow{withOpacity(uiColours().shadow, 0.25), QPointF(0, 3), 8, 0});
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 12, 12, 12);
    // The layout makes content a child of the banner, so it is deleted with it after the exit
    // animation.
    row->addWidget(content);
    banner->setMinimumHeight(minHeight);
    banner->setParent(m_layer);
    state->bar = banner;
    m_banner = state;
    m_layer->raise();
    banner->show();
    QPointer<QWidget> guard(banner);
    animate(banner, motion::snackBarEnter, QEasingCurve::OutCubic, [this, guard](double t) {
        if (guard && m_banner && m_banner->bar == guard)
            placeBanner(guard, 1.0 - t);
    });
    return SnackBarHandle(state);
}

void SnackBarHost::hideCurrentBanner()
{
    if (m_banner)
        close(m_banner, SnackBarClosedReason::dismissed);
}

SnackBarHandle SnackBarHost::currentBanner() const { return SnackBarHandle(m_banner); }

QWidget* SnackBarHost::currentBannerWidget() const { return m_banner ? m_banner->bar.data() : nullptr; }

SnackBarHost* SnackBarHost::of(const QWidget* widget) { return nearestLayer<SnackBarHost>(widget); }

// state is taken by value on purpose: callers pass m_current or m_banner, which are reset below,
// and a reference would turn null midway.
void SnackBarHost::close(std::shared_ptr<SnackBarHandle::State> state, SnackBarClosedReason reason)
{
    // The first reason wins; later calls have no effect.
    if (state->reason)
        return;
    state->reason = reason;
    if (state->clock && state->timer) {
        state->clock->cancelTimer(state->timer);
        state->timer = 0;
    }
    // Cleared before the listeners run, so one that calls show() does not find this bar as
    // current.
    if (m_current == state)
        m_current.reset();
    if (m_banner == state)
        m_banner.reset();
    if (QPointer<QWidget> bar = state->bar) {
        // A bar sliding out takes no more clicks, on its action button either.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool banner = state->banner;
        animate(bar, motion::snackBarExit, QEasingCurve::InCubic, [this, bar, banner](double t) {
            if (!bar)
                return;
            if (banner)
                placeBanner(bar, t);
            else
                place(bar, t);
        }, [bar]() {
            if (bar)
                bar->deleteLater();
        });
    }
    // Moved out first, so the loop runs over a list that nobody else can change. A listener added
    // from within one is called at once, as the reason is set.
    const auto listeners = std::move(state->listeners);
    state->listeners.clear();
    for (const auto& fn : listeners)
        fn(reason);
}

// hidden runs from 0 (at rest) to 1 (just below the layer). In a layer 400 by 600 with an inset of
// 16, a bar 48 high is 368 wide and rests at y = 536; hidden = 1 adds 64 and gives 600. With
// bottom bars of 80 it rests at 456 and moves by 144, again to 600.
void SnackBarHost::place(QWidget* bar, double hidden)
{
    if (!m_layer)
        return;
    const SnackBarStyle& style = uiTheme().components.snackBar;
    const int inset = int(std::lround(style.inset));
    const int w = std::max(0, m_layer->width() - 2 * inset);
    const int h = std::max(minHeight, bar->hasHeightForWidth() ? bar->heightForWidth(w) : bar->sizeHint().height());
    const int below = bottomBarsHeight();
    const int restY = m_layer->height() - below - inset - h;
    const int y = restY + int(std::lround(hidden * (h + inset + below)));
    bar->setGeometry(inset, y, w, h);
}

void SnackBarHost::keepAbove(QWidget* bottomBar)
{
    // A second call for the same bar would otherwise connect destroyed() twice.
    if (!bottomBar || m_bottomBars.contains(bottomBar))
        return;
    // Drops the entries of deleted bars, whose pointers have become null.
    m_bottomBars.removeIf([](const QPointer<QWidget>& bar) { return bar.isNull(); });
    m_bottomBars << bottomBar;
    bottomBar->installEventFilter(this);
    // Queued: by then the bar is gone from the list's pointers.
    connect(bottomBar, &QObject::destroyed, this, &SnackBarHost::placeCurrent, Qt::QueuedConnection);
    placeCurrent();
}

// Takes the highest reach, not the sum, as bars may overlap. In an area 600 high, a bar whose top
// edge is at 520 counts as 80. Deleted or hidden bars and those outside this area do not count.
int SnackBarHost::bottomBarsHeight() const
{
    QWidget* area = m_layer ? m_layer->parentWidget() : nullptr;
    if (!area)
        return 0;
    int height = 0;
    for (const QPointer<QWidget>& bar : m_bottomBars) {
        if (!bar || !bar->isVisible() || !area->isAncestorOf(bar))
            continue;
        height = std::max(height, area->height() - bar->mapTo(area, QPoint(0, 0)).y());
    }
    return std::clamp(height, 0, area->height());
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // The snack bar follows as a bottom bar appears, goes, moves or changes size. The event itself
    // still reaches the bar.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        placeCurrent();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SnackBarHost::placeCurrent()
{
    if (m_current && m_current->bar)
        place(m_current->bar, 0.0);
}

// The mirror of place(): with an inset of 16 and a height of 48 the banner rests at y = 16, and
// hidden = 1 puts it at -48, just above the layer.
void SnackBarHost::placeBanner(QWidget* banner, double hidden)
{
    if (!m_layer)
        return;
    const int inset = int(std::lround(uiTheme().components.snackBar.inset));
    const int w = std::max(0, m_layer->width() - 2 * inset);
    const int h = std::max(minHeight, banner->hasHeightForWidth() ? banner->heightForWidth(w) : banner->sizeHint().height());
    const int y = inset - int(std::lround(hidden * (h + inset)));
    banner->setGeometry(inset, y, w, h);
}
