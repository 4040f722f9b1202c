/*
 * Shows one string as a tile whose look follows from a single set of inputs. setInputs stores the
 * set, sends the fill animation to its new colour and announces the change; paintEvent and
 * paintGlow then read the stored state and the animated colour. The glow is drawn by the caller's
 * painter, not in paintEvent.
 */
#include "features/tuner/screens/string_pad.h"

#include "features/tuner/screens/tuner_palette.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>

namespace {
constexpr double kRadius = 14.0;
constexpr double kTile = 56.0;
} // namespace

StringPad::StringPad(const QString& name, QWidget* parent) : QAbstractButton(parent), m_fill(this, 200)
{
    setText(name);
    setObjectName(QStringLiteral("stringPad.") + name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new PressAndHold(this, [this]() { emit longPressed(); });
    m_fill.setTarget(fillColour());
}

// Equal inputs return early, so repeated readings neither repaint nor signal. glowChanged follows
// a change of any input, even one that leaves the glow as it was.
void StringPad::setInputs(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return;
    // Must come before fillColour(), which reads the stored inputs.
    m_inputs = inputs;
    m_fill.setTarget(fillColour());
    update();
    emit glowChanged();
}

QColor StringPad::fillColour() const
{
    // In tune wins over nearest when both are set.
    if (m_inputs.inTune)
        return m_inputs.inTuneColour;
    if (m_inputs.nearest)
        return uiColours().primary;
    return uiColours().surfaceContainerHighest;
}

QSize StringPad::sizeHint() const
{
    return QSize(int(kTile), int(kTile));
}

void StringPad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    // Follows the state and not the animated fill, so text and marks turn white at once while the
    // tile is still fading.
    const bool coloured = hasGlow();
    const QColor fill = m_fill.value();

    QPen border(Qt::NoPen);
    if (m_inputs.locked)
        border = QPen(uiColours().primary, 2);
    else if (!coloured)
        border = QPen(withOpacity(uiColours().outline, 0.35), 1);
    p.setPen(border);
    p.setBrush(fill);
    // The half-pixel inset keeps a 1 wide border inside the widget.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const QColor muted = tuner_palette::muted();
    TextStyle style = uiTheme().text.titleMedium;
    style.weight = 800;
    p.setFont(style.font());
    p.setPen(coloured ? QColor(Qt::white) : muted);
    p.drawText(tile, Qt::AlignCenter, text());

    if (m_inputs.tuned) {
        const QColor mark = coloured ? QColor(Qt::white) : m_inputs.inTuneColour;
        // On the 56 tile the check mark covers 38 to 52 across and 4 to 18 down; the lock below
        // sits centred near the bottom edge.
        paintIcon(p, QRectF(tile.right() - 18, tile.top() + 4, 14, 14), QStringLiteral("check_circle"), 14, mark);
    }
    if (m_inputs.locked) {
        const QColor lock = coloured ? QColor(Qt::white) : uiColours().primary;
        paintIcon(p, QRectF(tile.center().x() - 6, tile.bottom() - 16, 12, 12), QStringLiteral("lock"), 12, lock);
    }
}

bool StringPad::hasGlow() const { return m_inputs.inTune || m_inputs.nearest; }

void StringPad::paintGlow(QPainter& painter, const QRectF& tile) const
{
    // Uses the current animated colour, so the glow fades along with the tile.
    if (hasGlow())
        paintBoxShadow(painter, tile, CornerRadii::all(kRadius), glowShadow(m_fill.value()));
}
