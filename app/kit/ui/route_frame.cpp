/*
 * Lays out, paints and animates one route over its navigator's area. The progress value ties the
 * parts together: contentGeometry() turns it into a sheet's slide, setProgress() into the opacity
 * of a dialog or popup, and paintEvent() into the strength of the scrim. enter() raises it and
 * leave() lowers it, with the leaving flag keeping an unfinished entry from working against the
 * exit. Presses outside the content and Escape both end in dismiss(), which leaves the closing to
 * the navigator.
 */
#include "kit/ui/route_frame.h"

#include "kit/ui/band_fill.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Dialog insets and widths, sheet width and the popup's margin to the edges.
constexpr int dialogInsetX = 40;
constexpr int dialogInsetY = 24;
constexpr int dialogMinWidth = 280;
constexpr int dialogMaxWidth = 560;
constexpr int sheetMaxWidth = 640;
constexpr int popupMargin = 8;
constexpr int popupGap = 4;

// Callers settle the width first, since wrapped content may need more height when narrower. Qt
// reports a missing hint as -1; the minimum hint then stands in, and the 0 in the max keeps the
// result from going negative if that is missing too.
int preferredHeight(const QWidget* w, int width)
{
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    if (h < 0)
        h = w->minimumSizeHint().height();
    return std::max({h, w->minimumHeight(), 0});
}

int preferredWidth(const QWidget* w)
{
    int width = w->sizeHint().width();
    if (width < 0)
        width = w->minimumSizeHint().width();
    return std::max({width, w->minimumWidth(), 0});
}

// The policy is tested by its bit, so StrongFocus and WheelFocus pass as well as TabFocus.
bool takesTabFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

RouteFrame::RouteFrame(Route* route, Navigator* navigator)
    : QWidget(navigator), m_route(route), m_navigator(navigator)
{
    setObjectName(QStringLiteral("route.") + (route->name().isEmpty() ? QStringLiteral("unnamed") : route->name()));
    setAttribute(Qt::WA_NoSystemBackground);
    // ClickFocus lets a press on the barrier bring the keyboard here, so Escape reaches
    // keyPressEvent(), without making the frame itself a Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    setGeometry(navigator->rect());
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    setContent(route->content());
}

void RouteFrame::setContent(QWidget* content)
{
    m_content = content;
    if (!content)
        return;
    if (content->parentWidget() != this)
        content->setParent(this);
    // Shown under a frame that waits to show, the content would be polished and laid out now
    // rather than when the frame shows; it shows with the frame unless it was hidden on purpose.
    if (isVisible() || (content->isHidden() && content->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        content->show();
    layoutContent();
}

// A frame whose route has been destroyed counts as not modal, so leave() hides it at once and Tab
// follows QWidget's order.
bool RouteFrame::isModal() const { return m_route && !m_route->isPage(); }

std::optional<QColor> RouteFrame::solidFill() const
{
    const QColor scaffold = uiTheme().scaffoldBackground;
    if (!m_route || !m_route->isPage() || scaffold.alpha() != 255)
        return std::nullopt;
    return scaffold;
}

QRect RouteFrame::contentGeometry() const
{
    if (!m_content || !m_route)
        return {};
    const QRect area = rect();
    switch (m_route->kind()) {
    case RouteKind::page:
        return area;
    case RouteKind::dialog: {
        const int maxW = std::max(0, std::min(dialogMaxWidth, area.width() - 2 * dialogInsetX));
        // The minimum gives way in a narrow area: 320 wide leaves 240 between the insets, so both
        // bounds become 240. Without this the lower bound would exceed the upper one, which
        // std::clamp does not allow.
        const int minW = std::min(dialogMinWidth, maxW);
        const int w = std::clamp(preferredWidth(m_content), minW, maxW);
        const int h = std::min(preferredHeight(m_content, w), std::max(0, area.height() - 2 * dialogInsetY));
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    }
    case RouteKind::sheet: {
        const int w = std::min(area.width(), sheetMaxWidth);
        // The 9/16 cap, 450 of 800 rows, holds only for a sheet sized by its content; a height set
        // on the route is used without it.
        const int maxH = m_route->fullHeight() ? area.height() : area.height() * 9 / 16;
        const std::optional<SheetHeight> set = m_route->sheetHeight();
        const int h = set ? set->in(area.height()) : std::min(preferredHeight(m_content, w), maxH);
        // Pixels the sheet sits below its resting place. A sheet 400 high at progress 0.75 is 100
        // lower, so in an area of 800 its top is at 500; at progress 0 it lies wholly past the
        // bottom edge.
        const double hidden = (1.0 - m_progress) * h + m_dragOffset;
        return QRect((area.width() - w) / 2, area.height() - h + int(std::lround(hidden)), w, h);
    }
    case RouteKind::popup: {
        const int w = std::min(preferredWidth(m_content), std::max(0, area.width() - 2 * popupMargin));
        const int h = std::min(preferredHeight(m_content, w), std::max(0, area.height() - 2 * popupMargin));
        const QRect anchor = m_route->anchor();
        // QRect::bottom() is the last row inside the anchor, hence the 1. An anchor from 700 to
        // 739 puts the popup at 744; if it is 100 high in an area of 800 it would pass 792, so it
        // flips above to 596.
        int y = anchor.bottom() + 1 + popupGap;
        if (y + h > area.height() - popupMargin)
            y = anchor.top() - popupGap - h;
        // A popup that fits on neither side is pushed back inside the margins and may cover its
        // anchor. The inner max keeps the clamp's range from inverting in a tiny area.
        y = std::clamp(y, popupMargin, std::max(popupMargin, area.height() - popupMargin - h));
        const int x = std::clamp(anchor.left(), popupMargin, std::max(popupMargin, area.width() - popupMargin - w));
        return QRect(x, y, w, h);
    }
    }
    return area;
}

void RouteFrame::layoutContent()
{
    if (m_content)
        m_content->setGeometry(contentGeometry());
}

void RouteFrame::setDragOffset(double offset)
{
    // An upward drag counts as none, so a sheet cannot rise off the bottom edge.
    m_dragOffset = std::max(0.0, offset);
    layoutContent();
}

void RouteFrame::setProgress(double progress)
{
    m_progress = progress;
    if (m_route && m_content && (m_route->kind() == RouteKind::dialog || m_route->kind() == RouteKind::popup)) {
        // Once fully in, the content loses its effect, which setGraphicsEffect() deletes, and
        // paints directly again. During the exit the effect stays even at progress 1, since the
        // next step fades it.
        if (progress >= 1.0 && !m_leaving) {
            m_content->setGraphicsEffect(nullptr);
        } else {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_content->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_content);
                m_content->setGraphicsEffect(effect);
            }
            effect->setOpacity(progress);
        }
    }
    // Needed at every step for a sheet, whose position depends on progress.
    layoutContent();
    // Only the scrim spans the frame: without one (a popup's), an update here painted the whole
    // window beneath again with every frame of the entrance, where only the content changes.
    if (m_route && m_route->barrierOpacity() > 0)
        update();
}

void RouteFrame::enter()
{
    if (!isModal())
        return;
    int duration = motion::dialogEnter;
    if (m_route->kind() == RouteKind::sheet)
        duration = motion::sheetEnter;
    else if (m_route->kind() == RouteKind::popup)
        duration = motion::popupEnter;
    QPointer<RouteFrame> self(this);
    animate(this, duration, QEasingCurve::OutCubic, [self](double t) {
        // An entry still running when leave() is called must not raise the progress that the exit
        // is lowering.
        if (self && !self->m_leaving)
            self->setProgress(t);
    });
}

void RouteFrame::leave(std::function<void()> done)
{
    m_leaving = true;
    // During the exit, clicks already go to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        clearFocus();
    // Without an exit to play, done runs before leave() returns, so callers must be ready for it
    // at once.
    if (!isModal()) {
        hide();
        done();
        return;
    }
    int duration = motion::dialogExit;
    if (m_route && m_route->kind() == RouteKind::sheet)
        duration = motion::sheetExit;
    else if (m_route && m_route->kind() == RouteKind::popup)
        duration = motion::popupExit;
    // Starting from the current progress avoids a jump when a route closes during its entry: from
    // 0.6, the halfway step gives 0.3.
    const double from = m_progress;
    QPointer<RouteFrame> self(this);
    animate(this, duration, QEasingCurve::InCubic, [self, from](double t) {
        if (self)
            self->setProgress(from * (1.0 - t));
    }, std::move(done));
}

void RouteFrame::dismiss()
{
    if (!m_route || !m_route->isActive() || !m_route->barrierDismissible())
        return;
    // A route covered by another one stays open, even if the request reached its frame.
    if (m_navigator->top() == m_route && m_route->allowsPop())
        m_navigator->closeRoute(m_route);
}

bool RouteFrame::event(QEvent* event)
{
    // Escape belongs to the modal route that has the focus, not to window shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isModal()
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void RouteFrame::paintEvent(QPaintEvent*)
{
    if (!m_route)
        return;
    QPainter p(this);
    if (m_route->isPage()) {
        fillInBands(p, rect(), uiTheme().scaffoldBackground);
        return;
    }
    // The scrim fades with the route: a barrier of 0.5 at progress 0.5 is painted at 0.25.
    const double opacity = m_route->barrierOpacity() * m_progress;
    if (opacity > 0)
        fillInBands(p, rect(), withOpacity(uiColours().scrim, opacity));
}

void RouteFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void RouteFrame::mousePressEvent(QMouseEvent* event)
{
    // Pages below a modal route never see the click; presses the content let through are not
    // outside it.
    event->accept();
    if (m_content && m_content->geometry().contains(event->position().toPoint()))
        return;
    if (isModal() && !m_leaving)
        dismiss();
}

void RouteFrame::keyPressEvent(QKeyEvent* event)
{
    if (isModal() && event->key() == Qt::Key_Escape) {
        // Escape is consumed even when dismiss() declines, so it does not travel on to the
        // navigator.
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool RouteFrame::focusNextPrevChild(bool next)
{
    if (!isModal())
        return QWidget::focusNextPrevChild(next);
    // Tab cycles inside the modal route.
    QWidget* start = QApplication::focusWidget();
    // With the focus elsewhere, the search starts at the frame itself.
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // The focus chain runs through the whole window, so widgets outside the frame are stepped
        // over.
        if (isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    // Reports success even when nothing here takes the focus; otherwise Tab would be treated as
    // unhandled.
    return true;
}
