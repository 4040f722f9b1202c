/*
 * Paints three ways of showing the beat: a pip per beat, a panel that flashes and fades, and a
 * swinging pendulum. Each widget is fed through setInputs, keeps what it was given and schedules a
 * repaint; colours are looked up while painting. The pip changes only when its inputs do, the
 * flash is moved by an animation begun on a new beat, and the pendulum asks a beat clock for its
 * position on each tick of its frame ticker. The pendulum's drawing is a stateless painter, kept
 * apart from the widget that times it.
 */
#include "features/metronome/screens/beat_displays.h"

#include "features/setlist/stage/frame_ticker.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A scheme may leave a colour unset, which shows as an invalid QColor; the fallback keeps the
// drawing visible.
QColor orFallback(const QColor& colour, const QColor& fallback) { return colour.isValid() ? colour : fallback; }

QColor tertiary() { return orFallback(uiColours().tertiary, uiColours().secondary); }
QColor outlineVariant() { return orFallback(uiColours().outlineVariant, uiColours().onSurface); }

} // namespace

// ---- BeatPip

BeatPip::BeatPip(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void BeatPip::setInputs(bool active, int level, bool compact)
{
    if (active == m_active && level == m_level && compact == m_compact)
        return;
    m_active = active;
    m_level = level;
    // The widget's size depends on compactness alone, so a pip that lights up or changes level
    // does not disturb the row's layout.
    if (compact != m_compact) {
        m_compact = compact;
        setFixedSize(sizeHint());
    }
    update();
}

double BeatPip::diameter() const
{
    // A lit accent is 20 × 1.35 = 27 across, or about 21 when compact. Both fit the widths of 34
    // and 27 in sizeHint, so growing needs no resize.
    const double base = (m_level == 2 ? 20.0 : 15.0) * (m_compact ? 0.78 : 1.0);
    return base * (isLit() ? 1.35 : 1.0);
}

QSize BeatPip::sizeHint() const { return QSize(m_compact ? 27 : 34, 44); }

void BeatPip::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    const QColor colour = m_level == 2 ? c.primary : c.secondary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = diameter();
    const QRectF circle(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
    QColor border;
    // Lit is tested first. A silent pip is never lit, so it falls to the faintest outline even
    // while its beat sounds.
    if (isLit())
        border = colour;
    else if (m_level == 0)
        border = withOpacity(outlineVariant(), 0.35);
    else if (m_level == 2)
        border = withOpacity(c.primary, 0.75);
    else
        border = withOpacity(outlineVariant(), 0.9);
    p.setPen(QPen(border, 2));
    p.setBrush(isLit() ? QBrush(colour) : QBrush(Qt::NoBrush));
    // The pen is 2 wide and centred on the path, so insetting by 1 keeps the outer edge at the
    // stated diameter.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

// The centre is in the given painter's coordinates. The blur reaches past the circle, and a
// 27-wide lit pip leaves too little room for it in its own 34-wide box.
void BeatPip::paintGlow(QPainter& painter, QPointF centre) const
{
    if (!isLit())
        return;
    const double d = diameter();
    const QColor colour = m_level == 2 ? uiColours().primary : uiColours().secondary;
    paintBoxShadow(painter, QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d), CornerRadii::all(d / 2),
        BoxShadow{withOpacity(colour, 0.55), {}, 12, 1});
}

// ---- FlashPanel

FlashPanel::FlashPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("metronome.flash"));
    setFixedHeight(64);
    setAttribute(Qt::WA_TranslucentBackground);
}

// One beat's length within limits: 200 BPM gives 300 ms, 600 BPM would give 100 and is raised to
// 120, and 60 BPM is cut to 500. The floor of 1 prevents division by zero.
int FlashPanel::flashMs(int bpm) { return std::clamp(int(std::lround(60000.0 / std::max(1, bpm))), 120, 500); }

void FlashPanel::setInputs(int beatCount, bool running, bool accented, bool muted, int bpm)
{
    // Compared before the stored count is overwritten, or no beat would ever look new.
    const bool newBeat = beatCount != m_beatCount;
    m_beatCount = beatCount;
    m_running = running;
    m_accented = accented;
    m_muted = muted;
    // While running with the same count, a fade in progress carries on and only its tint can
    // change. When stopped, the fade is cut and the value drops to 0.
    if (newBeat || !running) {
        // The old fade has to stop before a new one starts, or both would write m_value. The
        // guarded pointer turns null if the animation has been deleted.
        if (m_animation)
            m_animation->stop();
        m_lastMs = flashMs(bpm);
        m_value = running ? 1.0 : 0.0;
        if (running)
            m_animation = animate(this, m_lastMs, QEasingCurve::OutCubic, [this](double t) {
                m_value = 1.0 - t;
                update();
            });
    }
    update();
}

void FlashPanel::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Muted wins over accented, so a muted downbeat flashes grey.
    const QColor flash = m_muted ? orFallback(c.onSurfaceVariant, c.onSurface) : m_accented ? c.primary : c.secondary;
    p.setPen(QPen(withOpacity(outlineVariant(), 0.5), 1));
    // Halfway through the fade the opacity is 0.5 × 0.75 = 0.375, or 0.11 when muted.
    p.setBrush(withOpacity(flash, m_value * (m_muted ? 0.22 : 0.75)));
    p.drawRoundedRect(box, 20, 20);
    if (!m_running)
        paintIcon(p, QRectF(rect()), QStringLiteral("bolt"), 28, withOpacity(orFallback(c.onSurfaceVariant, c.onSurface), 0.5));
}

// ---- Pendulum

double PendulumPainter::angleAt(double position) { return std::cos(position * std::numbers::pi) * kMaxAngle; }

// The bob glows only near the ends of the swing: at position 0.1 the ratio is about 0.95 and it
// glows, at 0.2 it is about 0.81 and it does not.
bool PendulumPainter::glows(double angle) { return std::clamp(std::abs(angle) / kMaxAngle, 0.0, 1.0) > 0.92; }

void PendulumPainter::paint(QPainter& painter, QSizeF size, const Inputs& in)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF pivot(size.width() / 2, size.height() - 6);
    const double length = size.height() - 16;
    // A unit vector measured from the vertical. Screen y grows downwards, so the negated cosine
    // points up, and a positive angle leans right.
    const auto towards = [](double a) { return QPointF(std::sin(a), -std::cos(a)); };

    QPolygonF arc;
    // Steps evenly from -0.42 to 0.42, with point 12 upright. These limits repeat kMaxAngle as
    // literals, so they have to change with it.
    for (int i = 0; i <= 24; ++i)
        arc << pivot + length * towards(i / 24.0 * 0.84 - 0.42);
    painter.setPen(QPen(in.arc, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(arc);

    painter.setPen(QPen(in.rod, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(pivot, pivot + length * towards(in.angle));

    // The bob sits part way up the rod: in a view 76 high the rod is 60 long and the bob 43.2 from
    // the pivot.
    const QPointF bob = pivot + 0.72 * length * towards(in.angle);
    if (glows(in.angle)) {
        const double g = std::clamp(std::abs(in.angle) / kMaxAngle, 0.0, 1.0);
        // A normal blur of sigma 6 is a blur radius of 12.
        paintBoxShadow(painter, QRectF(bob.x() - 11, bob.y() - 11, 22, 22), CornerRadii::all(11),
            BoxShadow{withOpacity(in.bob, g * 0.35), {}, 12, 0});
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(in.bob);
    painter.drawEllipse(bob, 7, 7);
    // The pivot is painted last so that it covers the rod's lower end.
    painter.setBrush(in.rod);
    painter.drawEllipse(pivot, 4.5, 4.5);
}

PendulumView::PendulumView(std::unique_ptr<FrameTicker> ticker, QWidget* parent)
    : QWidget(parent), m_ticker(std::move(ticker))
{
    setObjectName(QStringLiteral("metronome.pendulum"));
    setFixedSize(200, 76);
    setAttribute(Qt::WA_TranslucentBackground);
    // The ticker is used unchecked, so the constructor needs a non-null one.
    m_ticker->setCallback([this](qint64) { tick(); });
}

// Stopped before the members are destroyed, so no tick reaches a view that is going away.
PendulumView::~PendulumView() { m_ticker->stop(); }

bool PendulumView::tickerRunning() const { return m_ticker->isRunning(); }

void PendulumView::setInputs(bool running, bool muted, std::function<double()> beatClock)
{
    // The clock is replaced on every call, even when neither flag has changed.
    m_beatClock = std::move(beatClock);
    if (muted != m_muted) {
        m_muted = muted;
        update();
    }
    m_running = running;
    if (running && !m_ticker->isRunning()) {
        m_ticker->start();
    } else if (!running && m_ticker->isRunning()) {
        // No further tick follows once the ticker stops, so the return to upright is set and
        // repainted here.
        m_ticker->stop();
        if (m_position != 0.5) {
            m_position = 0.5;
            update();
        }
    }
}

void PendulumView::tick()
{
    // Without a clock the pendulum stands upright.
    const double p = m_running && m_beatClock ? m_beatClock() : 0.5;
    // A clock that has not moved since the last frame costs no repaint.
    if (p == m_position)
        return;
    m_position = p;
    update();
}

PendulumPainter::Inputs PendulumView::painterInputs() const
{
    const ColorScheme& c = uiColours();
    const QColor variant = orFallback(c.onSurfaceVariant, c.onSurface);
    // Filled by position: angle, rod, bob, arc. Muting greys the rod and the bob but leaves the
    // arc as it is.
    return {PendulumPainter::angleAt(m_position), m_muted ? withOpacity(variant, 0.4) : c.primary,
        m_muted ? withOpacity(variant, 0.5) : tertiary(), withOpacity(outlineVariant(), 0.5)};
}

void PendulumView::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter p(this);
    PendulumPainter::paint(p, size(), painterInputs());
}
