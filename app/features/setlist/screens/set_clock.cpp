/*
 * Shows the elapsed time of the show clock as a pill and marks when a target is passed. All state
 * is recomputed in refresh(), which runs on the clock's revision signal, on a theme change and on
 * each tick. It sets the labels and the two flags that paintEvent() reads, so the background and
 * the text agree.
 */
#include "features/setlist/screens/set_clock.h"

#include "features/setlist/stage/show_clock.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kTickMs = 1000;
constexpr double kRadius = 999; // a pill: fully rounded ends
} // namespace

// The icon and text must exist before followTheme() and tick() are called, because refresh() uses
// both without a check. The first tick also starts the timer chain.
SetClock::SetClock(ShowClock& clock, std::optional<qint64> targetMinutes, QWidget* parent)
    : QWidget(parent), m_clock(&clock), m_target(targetMinutes)
{
    setObjectName(QStringLiteral("setClock"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    m_icon = new IconLabel(QStringLiteral("timer"), 16, &ColorScheme::onSurfaceVariant, this);
    m_text = new TextLabel(QString(), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant, this);
    m_text->setObjectName(QStringLiteral("setClock.text"));
    m_text->setWeight(700); // labelLarge is the 14 px style
    row->addWidget(m_icon);
    row->addWidget(m_text);
    connect(&clock, &ShowClock::revisionChanged, this, &SetClock::refresh);
    followTheme(this, [this] { refresh(); });
    tick();
}

QColor SetClock::amber() const
{
    return themeOf(this).brightness == Brightness::dark ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E);
}

QSize SetClock::sizeHint() const
{
    return layout()->sizeHint();
}

void SetClock::tick()
{
    refresh();
    // The timer fires once, so each tick arms the next, even while no time is shown. A gig
    // attached later is therefore still picked up.
    m_timer.start(kTickMs, [this] { tick(); });
}

void SetClock::refresh()
{
    // A destroyed clock is treated like one without a time: labels and pill disappear and the
    // overtime mark is cleared.
    const std::optional<std::chrono::microseconds> elapsed = m_clock ? m_clock->elapsed() : std::nullopt;
    m_shown = elapsed.has_value();
    m_icon->setVisible(m_shown);
    m_text->setVisible(m_shown);
    if (m_shown) {
        QString text = formatClock(*elapsed);
        if (m_target)
            text += QStringLiteral(" / ") + QString::number(*m_target) + u'm';
        m_text->setText(text);
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(*elapsed).count();
        // Compares whole seconds and strictly. With a target of 45 minutes the limit is 2700 s, so
        // 45:00.9 still counts as 2700 and is on time, while 45:01 is over.
        m_overTime = m_target && seconds > *m_target * 60;
    } else {
        m_overTime = false;
    }
    if (m_overTime) {
        m_icon->setColour(amber());
        m_text->setColour(amber());
    } else {
        m_icon->setColourRole(&ColorScheme::onSurfaceVariant);
        m_text->setColour(QColor());
    }
    update();
}

void SetClock::paintEvent(QPaintEvent*)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border, which is centred on the path, inside the widget.
    // The radius then comes down from 999 to half the pill's height.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(kRadius, pill.height() / 2);
    painter.setPen(m_overTime ? QPen(withOpacity(amber(), 0.7), 1) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(coloursOf(this).surface, 0.72));
    painter.drawRoundedRect(pill, radius, radius);
}
