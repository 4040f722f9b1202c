/*
 * Draws and wires the small controls used while practising: an input meter, a metronome row, a
 * scroll speed row and a record button. The metronome and speed rows keep no value of their own: a
 * press changes the object they were given, and its changed signal brings the new value back
 * through refresh. The meter and the record button are driven from outside through setLevel and
 * setRecording. The painted buttons take their colours from the theme at each paint, so they need
 * only an update when their state changes.
 */
#include "features/practice/screens/live_practice_controls.h"

#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/practice/screens/record_colour.h"
#include "features/setlist/stage/auto_scroller.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// A small round glyph button; every press ticks.
class RoundButton final : public PressableButton
{
public:
    // The action is called without a test, so it must not be empty. The haptic tick comes first
    // and does not depend on what the action does.
    RoundButton(const QString& glyph, const QString& name, std::function<void()> action, QWidget* parent = nullptr)
        : PressableButton(parent), m_glyph(glyph)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)]() {
            Haptics::current().selection();
            action();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = coloursOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(hovered() || isDown() ? c.surfaceContainerHighest : c.surfaceContainerHigh);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // A disabled button keeps its disc and only fades the glyph.
        paintIcon(p, QRectF(rect()), m_glyph, 20, isEnabled() ? c.onSurface : withOpacity(c.onSurface, 0.38));
    }

private:
    QString m_glyph;
};

// The metronome's pill: filled in the primary colour while it clicks.
class MetronomePill final : public PressableButton
{
public:
    explicit MetronomePill(QWidget* parent = nullptr) : PressableButton(parent)
    {
        setObjectName(QStringLiteral("livePractice.metronome.toggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setMinimumWidth(76);
    }
    // Both setters only store and ask for a repaint; the control's refresh calls them with the
    // metronome's present values.
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    void setBpmText(const QString& text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = coloursOf(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Being disabled wins over being on for the text and icon, while the fill below still
        // follows m_on.
        const QColor fg = !isEnabled() ? withOpacity(c.onSurface, 0.38) : m_on ? c.onPrimary : c.onSurface;
        p.setPen(m_on ? Qt::NoPen : QPen(c.outlineVariant, 1));
        p.setBrush(m_on ? c.primary : c.surfaceContainerHigh);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont f = themeOf(this).text.titleMedium.font();
        f.setBold(true);
        const QFontMetricsF fm(f);
        const double textW = fm.horizontalAdvance(m_text);
        // Icon, gap and text are centred as one group. In a pill 100 wide with text 30 wide the
        // total is 52, so the icon starts at 24 and the text at 46, which is the x + 22 below.
        const double total = 18 + 4 + textW;
        const double x = (width() - total) / 2;
        paintIcon(p, QRectF(x, 0, 18, height()), QStringLiteral("timer"), 18, fg);
        p.setFont(f);
        p.setPen(fg);
        // The 2 extra pixels leave room for rounding in the measured width; the text is left
        // aligned, so they do not move it.
        p.drawText(QRectF(x + 22, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    bool m_on = false;
    QString m_text;
};

// The record button itself: a red disc with a white dot or square.
class RecordDisc final : public PressableButton
{
public:
    // The disc refers to its owner's flag instead of copying it. The owner has to keep the flag in
    // place and call update after changing it, since nothing here notices a change.
    RecordDisc(bool& recording, QWidget* parent) : PressableButton(parent), m_recording(recording)
    {
        setObjectName(QStringLiteral("livePractice.record"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = recordColour(this);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? red.darker(115) : red);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        paintIcon(p, QRectF(rect()), m_recording ? QStringLiteral("stop") : QStringLiteral("fiber_manual_record"), 36,
            Qt::white);
    }

private:
    bool& m_recording;
};

TextLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// ---- input meter

LiveInputMeter::LiveInputMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("livePractice.meter"));
    setFixedHeight(18);
}

// The limits are strict: exactly 0.9 is still amber and exactly 0.6 still green.
QColor LiveInputMeter::fillFor(double level)
{
    if (level > 0.9)
        return QColor(0xE5, 0x39, 0x35);
    if (level > 0.6)
        return QColor(0xF5, 0x9E, 0x0B);
    return QColor(0x22, 0xC5, 0x5E);
}

void LiveInputMeter::setLevel(double level)
{
    // Values outside 0 to 1 are clamped, which also keeps the square root valid.
    m_level = std::clamp(level, 0.0, 1.0);
    const double from = m_shown;
    // The square root lifts quiet input so that it can be seen: a level of 0.25 fills half the
    // bar, and 0.01 fills a tenth.
    const double to = std::sqrt(m_level);
    // Without the stop, two animations would write m_shown at the same time. The new one starts
    // from the width now shown, so the bar does not jump when levels arrive faster than 60 ms
    // apart.
    if (m_animation)
        m_animation->stop();
    m_animation = animate(this, 60, QEasingCurve::Linear, [this, from, to](double t) {
        m_shown = from + (to - from) * t;
        update();
    });
}

void LiveInputMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = coloursOf(this);
    paintIcon(p, QRectF(0, 0, 16, height()), QStringLiteral("mic"), 14, c.onSurfaceVariant);
    // The track begins after the 16 pixel icon and a gap of 6. The lower bound keeps its width
    // from going negative in a very narrow widget.
    const QRectF track(22, (height() - 6) / 2.0, std::max(0, width() - 22), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceContainerHighest);
    p.drawRoundedRect(track, 3, 3);
    if (m_shown > 0) {
        // The colour comes from the level as given, not from the animated square root. It
        // therefore changes at once while the width is still moving, and a bar filled to 0.8 of
        // the track, from a level of 0.64, is amber.
        p.setBrush(fillFor(m_level));
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_shown, track.height()), 3, 3);
    }
}

// ---- metronome

LiveMetronomeControl::LiveMetronomeControl(PracticeMetronome& metronome, QWidget* parent)
    : QWidget(parent), m_metronome(metronome)
{
    setObjectName(QStringLiteral("livePractice.metronome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The buttons are made without a parent; adding the row to the column installed on this widget
    // makes this widget their owner.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch();
    // Each press steps 4 BPM from the metronome's present value, so 120 becomes 116. No limit is
    // applied here: the range is left to setBpm, and the pill shows whatever bpm then returns.
    row->addWidget(new RoundButton(QStringLiteral("remove"), QStringLiteral("livePractice.metronome.minus"),
        [this]() { m_metronome.setBpm(m_metronome.bpm() - 4); }));
    auto* pill = new MetronomePill;
    m_pill = pill;
    connect(pill, &QAbstractButton::clicked, this, [this]() {
        Haptics::current().selection();
        m_metronome.toggle();
    });
    row->addWidget(pill);
    row->addWidget(new RoundButton(QStringLiteral("add"), QStringLiteral("livePractice.metronome.plus"),
        [this]() { m_metronome.setBpm(m_metronome.bpm() + 4); }));
    row->addStretch();
    column->addLayout(row);
    column->addWidget(caption(QStringLiteral("metronome"), this));
    // The handlers above do not touch the pill, so this connection is what makes a press visible,
    // and it also covers changes made elsewhere. The call after it fills in the first values.
    connect(&m_metronome, &PracticeMetronome::changed, this, &LiveMetronomeControl::refresh);
    refresh();
}

// Gives for example "Metronome on, 120 BPM", because the drawn pill shows its running state only
// by colour.
QString LiveMetronomeControl::accessibleLabel() const
{
    return QStringLiteral("Metronome ") + (m_metronome.isRunning() ? QStringLiteral("on") : QStringLiteral("off"))
        + QStringLiteral(", ") + QString::number(m_metronome.bpm()) + QStringLiteral(" BPM");
}

// The cast holds because the constructor puts nothing but a MetronomePill into m_pill. The pill
// cannot be pressed until the metronome is ready, while the minus and plus buttons stay enabled.
void LiveMetronomeControl::refresh()
{
    auto* pill = static_cast<MetronomePill*>(m_pill);
    pill->setOn(m_metronome.isRunning());
    pill->setBpmText(QString::number(m_metronome.bpm()));
    pill->setEnabled(m_metronome.isReady());
    pill->setAccessibleName(accessibleLabel());
}

// ---- scroll speed

LiveSpeedControl::LiveSpeedControl(AutoScroller& scroller, QWidget* parent) : QWidget(parent), m_scroller(scroller)
{
    setObjectName(QStringLiteral("livePractice.speed"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch();
    // The step is 6 in the scroller's own unit, and as with the metronome any limit is left to the
    // object being changed.
    row->addWidget(new RoundButton(QStringLiteral("remove"), QStringLiteral("livePractice.speed.minus"),
        [this]() { m_scroller.adjustSpeed(-6); }));
    m_speed = new TextLabel({}, &TypeScale::titleMedium, &ColorScheme::onSurface);
    m_speed->setObjectName(QStringLiteral("livePractice.speed.value"));
    m_speed->setWeight(700);
    m_speed->setAlignment(Qt::AlignCenter);
    m_speed->setMinimumWidth(40);
    row->addWidget(m_speed);
    row->addWidget(new RoundButton(QStringLiteral("add"), QStringLiteral("livePractice.speed.plus"),
        [this]() { m_scroller.adjustSpeed(6); }));
    row->addStretch();
    column->addLayout(row);
    column->addWidget(caption(QStringLiteral("scroll speed"), this));
    connect(&m_scroller, &AutoScroller::changed, this, &LiveSpeedControl::refresh);
    refresh();
}

// The speed may be fractional and is rounded for display only, so 41.5 shows as 42 while the
// scroller keeps 41.5.
void LiveSpeedControl::refresh() { m_speed->setText(QString::number(std::lround(m_scroller.speed()))); }

// ---- record button

LiveRecordButton::LiveRecordButton(std::function<void()> action, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The disc is bound to this object's m_recording, so setRecording needs no call to pass the
    // state on.
    m_button = new RecordDisc(m_recording, this);
    m_button->setAccessibleName(QStringLiteral("Start recording"));
    // A press only runs the action. The look changes when the owner calls setRecording, so a
    // recording that fails to start leaves the button as it was.
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)]() { action(); });
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    m_caption = caption(QStringLiteral("record"), this);
    m_caption->setObjectName(QStringLiteral("livePractice.record.caption"));
    column->addWidget(m_caption);
}

// To keep the time running, the owner has to call this again as the recording goes on, since no
// timer runs here. When recording is false the elapsed time is ignored.
void LiveRecordButton::setRecording(bool recording, std::chrono::milliseconds elapsed)
{
    m_recording = recording;
    m_button->setAccessibleName(recording ? QStringLiteral("Stop recording") : QStringLiteral("Start recording"));
    // The disc reads the flag only when it paints, so it has to be told to repaint.
    m_button->update();
    if (recording) {
        m_caption->setText(formatDuration(elapsed));
        m_caption->setTextRole(&TypeScale::labelLarge);
        m_caption->setWeight(700);
        // This sets a fixed colour worked out at the time of the call; the other branch goes back
        // to a colour role of the theme.
        m_caption->setColour(recordColour(this));
    } else {
        m_caption->setText(QStringLiteral("record"));
        m_caption->setTextRole(&TypeScale::labelSmall);
        m_caption->setColourRole(&ColorScheme::onSurfaceVariant);
    }
}
