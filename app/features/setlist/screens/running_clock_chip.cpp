/*
 * Shows and drives one gig's share of a show clock that other pages use too; the chip stores no
 * time of its own. Taps and holds first check that the clock belongs to this gig, then start an
 * asynchronous clock operation without waiting for it. Repaints come from two sources: the clock's
 * revision signal for changes of state, and a one-second timer while it runs. A reset waits for
 * the clock's record and offers it back through the undo snack bar.
 */
#include "features/setlist/screens/running_clock_chip.h"

#include "core/async.h"
#include "features/setlist/stage/show_clock.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QPainter>

namespace {

// Takes guarded pointers because the page can be rebuilt or closed while the reset is under way.
// The clock is used before the first check, so it must be alive on entry; reset() ensures that
// through mine().
QCoro::Task<> resetAndOfferUndo(QPointer<ShowClock> clock, QPointer<QWidget> chip)
{
    QCoro::Task<ShowClockRecord> resetting = clock->reset();
    const ShowClockRecord snapshot = co_await std::move(resetting);
    // With the chip gone there is no widget to show the snack bar from. The reset stands and no
    // undo is offered.
    if (!chip || !clock)
        co_return;
    showUndoSnackBar(chip, QStringLiteral("Show clock reset"), [clock, snapshot]() {
        if (clock)
            fireAndForget(clock->restore(snapshot));
    });
}

} // namespace

RunningClockChip::RunningClockChip(ShowClock& clock, QString gigId, QWidget* parent)
    : QAbstractButton(parent), m_clock(&clock), m_gigId(std::move(gigId))
{
    setObjectName(QStringLiteral("runningClock.chip"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(QStringLiteral("Show clock — tap to start or pause, long-press to reset")));
    connect(this, &QAbstractButton::clicked, this, [this]() {
        if (mine())
            fireAndForget(m_clock->toggle());
    });
    new PressAndHold(this, [this]() { reset(); });
    connect(&clock, &ShowClock::revisionChanged, this, &RunningClockChip::refresh);
    // Attaching is asynchronous, so the clock may still belong to another gig, or to none, when
    // refresh() runs below. The chip then shows zero until a revision change brings it up to date.
    fireAndForget(clock.attach(m_gigId));
    refresh();
    m_timer.start(1000, [this]() { tick(); });
}

// False as well once the clock is destroyed, so callers that test this first may dereference
// m_clock.
bool RunningClockChip::mine() const
{
    return m_clock && m_clock->isFor(m_gigId);
}

bool RunningClockChip::isRunning() const
{
    return mine() && m_clock->isRunning();
}

QString RunningClockChip::timeText() const
{
    const auto elapsed = mine() ? m_clock->elapsed().value_or(std::chrono::microseconds(0)) : std::chrono::microseconds(0);
    return formatDuration(elapsed);
}

// The timer fires once, so it is armed again on each tick, even while paused; otherwise the
// display would stand still after the next start. A paused time doesn't change, which is why the
// refresh is skipped then.
void RunningClockChip::tick()
{
    if (isRunning())
        refresh();
    m_timer.start(1000, [this]() { tick(); });
}

void RunningClockChip::refresh()
{
    setAccessibleName(QStringLiteral("Show clock, ") + timeText() + QStringLiteral(". Tap to ")
        + (isRunning() ? QStringLiteral("pause") : QStringLiteral("start")) + QStringLiteral(", long-press to reset."));
    updateGeometry();
    update();
}

void RunningClockChip::reset()
{
    if (!mine())
        return;
    // A paused clock at zero has nothing to reset, and an undo offer would be pointless. A clock
    // that has just started and still reads zero is reset.
    const bool zero = m_clock->elapsed().value_or(std::chrono::microseconds(0)).count() == 0;
    if (zero && !m_clock->isRunning())
        return;
    fireAndForget(resetAndOfferUndo(m_clock, this));
}

QSize RunningClockChip::sizeHint() const
{
    QFont font = uiTheme().text.labelLarge.font();
    font.setBold(true);
    // Measures a fixed hours-long sample rather than the current time, so the pill keeps its width
    // as the time grows from minutes to hours. A sample 50 px wide gives 102 px in all, of which
    // the text rectangle in paintEvent() gets 102 - 40 = 62.
    const int text = QFontMetrics(font).horizontalAdvance(QStringLiteral("0:00:00"));
    return {16 + 16 + 6 + text + 14, 44};
}

void RunningClockChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    const bool running = isRunning();
    p.setPen(Qt::NoPen);
    p.setBrush(running ? withOpacity(c.primary, 0.15) : c.surfaceContainerHighest);
    // The pill is 4 px shorter than the widget at top and bottom, so a 44 px touch area shows a 36
    // px pill with a radius of 18.
    const QRectF pill = QRectF(rect()).adjusted(0, 4, 0, -4);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    paintIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), running ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
        16, c.primary);
    QFont font = uiTheme().text.labelLarge.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(c.onSurface);
    p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, timeText());
}
