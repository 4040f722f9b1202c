/*
 * Displays a recording in progress from state pushed in by its owner. Each state update sets the
 * texts, colours, button and dot together, while the input level arrives through a separate call
 * that touches just the meter bar. The dot runs its own animation and decides from saving,
 * visibility and the reduced-motion setting whether it should exist. Stopping is left to the
 * callback carried in the state.
 */
#include "features/practice/screens/rolling_dock.h"

#include "core/level_meter.h"
#include "features/practice/screens/record_colour.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/button.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The input level in the record colour on the highest surface.
class LevelBar final : public QWidget
{
public:
    LevelBar()
    {
        setObjectName(QStringLiteral("rollingDock.level"));
        setFixedHeight(4);
    }
    void setValue(double value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(coloursOf(this).surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(recordColour(this));
        // The value is used as a fraction of the width, so it has to lie within 0 to 1: 0.25 on a
        // 200-px bar fills 50 px.
        p.drawRoundedRect(QRectF(0, 0, width() * m_value, height()), 2, 2);
    }

private:
    double m_value = 0;
};
} // namespace

QString formatRecordingClock(qint64 elapsedMs)
{
    // Part seconds are dropped, so 59,999 ms still shows 00:59. Negative times show 00:00.
    const qint64 seconds = std::max<qint64>(0, elapsedMs / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

RecDot::RecDot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rollingDock.dot"));
    setFixedSize(13, 13);
}

void RecDot::setSaving(bool saving)
{
    m_saving = saving;
    syncPulse();
}

void RecDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncPulse();
}

void RecDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncPulse();
}

// Brings the animation in line with the current conditions. It may be called at any time and
// repeatedly, which is why the setter and both visibility events simply end with it.
void RecDot::syncPulse()
{
    const bool pulse = !m_saving && !reducedMotion() && isVisible();
    if (!pulse) {
        // Deleting clears the QPointer, so a later call can start afresh. The opacity is reset as
        // well, or the dot would stay frozen at whatever faded value it had reached.
        delete m_pulse;
        m_opacity = 1.0;
        update();
        return;
    }
    // State updates call this repeatedly during a recording; restarting the animation would make
    // the dot jump back to full opacity each time.
    if (m_pulse)
        return;
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(1800);
    // Equal first and last values let the endless loop repeat without a jump. A quarter of the way
    // in, at 450 ms, the opacity is 0.675.
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    m_pulse->start();
}

void RecDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(recordColour(this), m_opacity));
    p.drawEllipse(QRectF(rect()));
}

RollingDock::RollingDock(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rollingDock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_dot = new RecDot;
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_status = new TextLabel({}, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    m_status->setObjectName(QStringLiteral("rollingDock.status"));
    m_status->setWeight(700);
    m_status->setLetterSpacing(1.4);
    texts->addWidget(m_status);
    m_layer = new ElidedLabel({}, themeOf(this).text.bodyMedium, coloursOf(this).onSurface, 1);
    m_layer->setObjectName(QStringLiteral("rollingDock.layer"));
    texts->addWidget(m_layer);
    row->addLayout(texts, 1);
    m_clock = new TextLabel({}, &TypeScale::titleLarge, &ColorScheme::onSurface);
    m_clock->setObjectName(QStringLiteral("rollingDock.clock"));
    m_clock->setWeight(700);
    // The clock grows with the text scale only up to 1.3, so the dock keeps its height.
    QFont clockFont = m_clock->font();
    clockFont.setStyleHint(QFont::Monospace);
    const double scale = textScaleFactor();
    // Up to 1.3 the label's own size is kept. Above it the size is fixed in whole pixels: a base
    // of 22 gives 28.6, cut to 28.
    if (scale > 1.3)
        clockFont.setPixelSize(int(themeOf(this).text.titleLarge.size * 1.3));
    m_clock->setFont(clockFont);
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto* meter = new LevelBar;
    m_meter = meter;
    column->addWidget(meter);
    m_stop = new Button(QStringLiteral("Stop"), ButtonKind::filled);
    m_stop->setObjectName(QStringLiteral("rollingDock.stop"));
    m_stop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is looked up at the moment of the click, so one connection serves whichever
    // state was set last.
    connect(m_stop, &QAbstractButton::clicked, this, [this]() {
        if (m_state.stop)
            m_state.stop();
    });
    column->addWidget(m_stop);
}

void RollingDock::setState(const RollingDockState& state)
{
    m_state = state;
    // Worked out on every call, so the labels and button pick up a change of theme brightness with
    // the next state.
    const QColor red = recordColour(this);
    m_dot->setSaving(state.saving);
    m_status->setText(state.saving ? QStringLiteral("SAVING")
            : state.rerecording     ? QStringLiteral("RE-RECORDING")
                                    : QStringLiteral("RECORDING"));
    if (state.saving)
        m_status->setColourRole(&ColorScheme::onSurfaceVariant);
    else
        m_status->setColour(red);
    m_layer->setText(state.layerName);
    m_clock->setText(formatRecordingClock(state.elapsedMs));
    m_clock->setColour(red);
    m_stop->setLabel(state.saving ? QStringLiteral("Saving…") : QStringLiteral("Stop"));
    m_stop->setIconName(state.saving ? QString() : QStringLiteral("stop"));
    // Without a callback the button is disabled too, even when nothing is being saved.
    m_stop->setEnabled(!state.saving && bool(state.stop));
    m_stop->setColours(red, Qt::white);
    update();
}

void RollingDock::setLevel(double level)
{
    // Clamping comes before the conversion, so out-of-range input cannot reach levelToMeter.
    m_meterValue = levelToMeter(std::clamp(level, 0.0, 1.0));
    // The member is a plain QWidget because LevelBar is known only inside this source file. The
    // cast relies on the constructor storing nothing else there.
    static_cast<LevelBar*>(m_meter)->setValue(m_meterValue);
}

void RollingDock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor red = recordColour(this);
    // The opaque surface goes down first, so the 14 % red tint blends with it and not with
    // whatever lies behind the dock.
    p.fillRect(rect(), coloursOf(this).surface);
    p.fillRect(rect(), withOpacity(red, 0.14));
    p.fillRect(QRect(0, 0, width(), 1), withOpacity(red, 0.45));
}
