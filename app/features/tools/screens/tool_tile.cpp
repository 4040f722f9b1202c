/*
 * Draws one tool as a pressable card and turns mouse, keyboard and long-press input into the two
 * callbacks held in its parts. Text and badge are not child widgets: paintEvent places them by its
 * own numbers, which sizeHint and titleLines repeat, so the three must change together. Input
 * handlers set the pressed, hovered and focused flags, refreshShadow maps the first two to the
 * shadow layer, and update() asks for a repaint. The entrance and press animations write
 * m_entrance and m_scale, which painting reads as opacity, offset and scale.
 */
#include "features/tools/screens/tool_tile.h"

#include "features/tools/screens/tool_glyphs.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/theme.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/shadow_layer.h"
#include "kit/ui/ui_theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr double kRadius = 20;
constexpr double kWideInset = 14;

bool darkTheme() { return uiTheme().brightness == Brightness::dark; }

// Replaces the lightness outright, so a pale and a dark colour end at the same one. The saturation
// boost is capped at 1.0: 0.98 with a boost of 0.05 gives 1.0, not 1.03.
QColor withHslLightness(const QColor& colour, double lightness, double saturationBoost = 0)
{
    const Hsl hsl = Hsl::fromArgb(colour.rgba());
    Hsl out = hsl;
    out.lightness = lightness;
    out.saturation = std::min(1.0, hsl.saturation + saturationBoost);
    return QColor::fromRgba(out.toArgb());
}

// At most maxLines lines of text wrapped into width, the last one elided when text remains.
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int used = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        if (last) {
            // The last permitted line takes all the text that remains, not just its own wrapped
            // part, so the ellipsis shows that something was cut. With two lines of about twelve
            // characters, "Ear training for young singers" becomes "Ear training" and "for young
            // s…".
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            used = int(text.size());
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
            used = line.textStart() + line.textLength();
        }
    }
    layout.endLayout();
    Q_UNUSED(used);
    return lines;
}

} // namespace

ToolStatusPill::ToolStatusPill(QString text, QColor colour, bool dark)
    : m_text(std::move(text))
    , m_colour(colour)
    , m_dark(dark)
{
}

QColor ToolStatusPill::fill() const { return withOpacity(m_colour, m_dark ? 0.22 : 0.12); }

QColor ToolStatusPill::ink() const { return withHslLightness(m_colour, m_dark ? 0.72 : 0.32, 0.05); }

namespace {
QFont pillFont()
{
    QFont font = uiTheme().text.labelSmall.font();
    font.setWeight(QFont::Weight(600));
    return font;
}
} // namespace

QSizeF ToolStatusPill::size(double maxWidth) const
{
    const QFontMetricsF metrics(pillFont());
    return {std::min(maxWidth, std::ceil(metrics.horizontalAdvance(m_text)) + 18), metrics.height() + 6};
}

void ToolStatusPill::paint(QPainter& p, const QPointF& topLeft, double maxWidth) const
{
    const QSizeF box = size(maxWidth);
    const QRectF rect(topLeft, box);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(rect, box.height() / 2, box.height() / 2);
    const QFont font = pillFont();
    p.setFont(font);
    p.setPen(ink());
    const QRectF textRect = rect.adjusted(8, 0, -8, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, textRect.width()));
}

ToolTile::ToolTile(ToolTileParts parts, QWidget* parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_shadow(new ShadowLayer(this))
{
    setObjectName(QStringLiteral("toolTile.") + m_parts.toolId);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A card is as tall as what it holds, whatever room its column has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_parts.title + QStringLiteral(". ") + m_parts.subtitle);
    m_shadow->setCornerRadii(CornerRadii::all(kRadius));
    // The hold clears the pressed state before it calls back, so the button release that follows
    // finds m_pressed false and does not count as a tap.
    new PressAndHold(this, [this] {
        setPressed(false);
        if (m_parts.onLongPress)
            m_parts.onLongPress();
    });
    if (m_parts.appearDelayMs <= 0 || reducedMotion()) {
        m_shown = true;
    } else {
        m_entrance = 0;
        m_appear.start(m_parts.appearDelayMs, [this] { release(); });
    }
    refreshShadow();
    followTheme(this, [this] {
        refreshShadow();
        update();
    });
}

// Starts the entrance once the delay is over. m_shown turns true at the start of the 300 ms fade,
// so isShown() does not mean that opacity() has reached 1.
void ToolTile::release()
{
    m_shown = true;
    animate(this, 300, QEasingCurve::OutCubic, [this](double t) {
        m_entrance = t;
        refreshShadow();
        update();
    });
}

QStringList ToolTile::titleLines() const
{
    if (!m_parts.compact) {
        // Must equal the textWidth of paintEvent: both insets, the 52 px badge, its 14 px gap, the
        // 8 px gap and the 20 px arrow come off. A 360 px tile leaves 360 - 28 - 52 - 14 - 8 - 20
        // = 238 px.
        const double textWidth = width() - 2 * kWideInset - 52 - 14 - 8 - 20;
        return {QFontMetricsF(titleFont()).elidedText(m_parts.title, Qt::ElideRight, std::max(0.0, textWidth))};
    }
    return wrapLines(m_parts.title, titleFont(), std::max(1, width() - 12), 2);
}

QFont ToolTile::titleFont() const
{
    QFont font = (m_parts.compact ? uiTheme().text.labelLarge : uiTheme().text.titleMedium).font();
    font.setWeight(QFont::Weight(m_parts.compact ? 700 : 800));
    return font;
}

QFont ToolTile::subtitleFont() const { return uiTheme().text.bodySmall.font(); }

QSize ToolTile::sizeHint() const
{
    if (m_parts.compact)
        return {120, 104};
    const double titleH = QFontMetricsF(titleFont()).height();
    // Room is kept for two subtitle lines even when the text needs one, so the height does not
    // depend on the subtitle. paintEvent measures the lines it draws and centres the shorter
    // block.
    const double subH = QFontMetricsF(subtitleFont()).lineSpacing() * 2;
    double h = titleH + 2 + subH;
    if (m_parts.status)
        h += 7 + ToolStatusPill(*m_parts.status, m_parts.color, darkTheme()).size(1000).height();
    // The badge sets the floor: a text block under 52 px still gives 52 + 28 = 80 px.
    return {360, int(std::ceil(std::max(52.0, h) + 2 * kWideInset))};
}

QSize ToolTile::minimumSizeHint() const { return {m_parts.compact ? 80 : 200, sizeHint().height()}; }

// Pressed wins over hovered, so the card sinks even under the pointer. The opacity is multiplied
// by m_entrance: a hovered tile halfway through its entrance gets 0.16 * 0.5 = 0.08.
void ToolTile::refreshShadow()
{
    double opacity = 0.10, blur = 18, dy = 8;
    if (m_pressed) {
        opacity = 0.04;
        blur = 8;
        dy = 2;
    } else if (m_hovered) {
        opacity = 0.16;
        blur = 22;
        dy = 8;
    }
    m_shadow->setShadow(BoxShadow{withOpacity(m_parts.color, opacity * m_entrance), QPointF(0, dy), blur, 0});
}

void ToolTile::paintBadge(QPainter& p, const QRectF& box, double glyphSize) const
{
    const CornerRadii radii = CornerRadii::all(0.31 * box.width());
    paintBoxShadow(p, box, radii, glowShadow(m_parts.color));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, withOpacity(m_parts.color, 0.95));
    gradient.setColorAt(1, QColor::fromRgba(blackOver(m_parts.color.rgba(), 0.18)));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(roundedPath(box, radii));
    const QRectF glyphBox(box.center().x() - glyphSize / 2, box.center().y() - glyphSize / 2, glyphSize, glyphSize);
    if (!paintToolGlyph(p, m_parts.toolId, glyphBox, Qt::white))
        paintIcon(p, glyphBox, m_parts.icon, glyphSize, Qt::white);
}

void ToolTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_entrance);
    const QRectF full(rect());
    // The card rises into place as it fades in: a 104 px tile starts about 6 px low and is about 3
    // px low when m_entrance is 0.5.
    p.translate(0, (1.0 - m_entrance) * 0.06 * full.height());
    if (m_scale != 1.0) {
        p.translate(full.center());
        p.scale(m_scale, m_scale);
        p.translate(-full.center());
    }
    const ColorScheme& colours = uiColours();
    const QRectF card = full.adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_focused)
        paintBoxShadow(p, card, CornerRadii::all(kRadius), BoxShadow{withOpacity(colours.primary, 0.55), {}, 0, 2});
    p.setPen(QPen(withOpacity(colours.outline, 0.4), 1));
    p.setBrush(m_hovered ? colours.surfaceContainerHighest : colours.surfaceContainerHigh);
    p.drawRoundedRect(card, kRadius, kRadius);

    if (m_parts.compact) {
        const QRectF badge(full.center().x() - 21, 12, 42, 42);
        paintBadge(p, badge, 23);
        p.setFont(titleFont());
        p.setPen(colours.onSurface);
        const QFontMetricsF metrics(titleFont());
        double y = badge.bottom() + 8;
        for (const QString& line : titleLines()) {
            p.drawText(QRectF(6, y, full.width() - 12, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += metrics.lineSpacing();
        }
        return;
    }

    const QRectF badge(kWideInset, full.center().y() - 26, 52, 52);
    paintBadge(p, badge, 28);
    const double textLeft = badge.right() + 14;
    const double arrowSize = 20;
    const double textWidth = full.width() - kWideInset - arrowSize - 8 - textLeft;
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subMetrics(subtitleFont());
    const QStringList subLines = wrapLines(m_parts.subtitle, subtitleFont(), std::max(1.0, textWidth), 2);
    std::optional<ToolStatusPill> pill;
    if (m_parts.status)
        pill.emplace(*m_parts.status, m_parts.color, darkTheme());
    double blockH = titleMetrics.height() + 2 + subMetrics.lineSpacing() * subLines.size();
    if (pill)
        blockH += 7 + pill->size(textWidth).height();
    double y = full.center().y() - blockH / 2;
    p.setFont(titleFont());
    p.setPen(colours.onSurface);
    p.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignTop, titleLines().value(0));
    y += titleMetrics.height() + 2;
    p.setFont(subtitleFont());
    p.setPen(colours.onSurfaceVariant);
    for (const QString& line : subLines) {
        p.drawText(QRectF(textLeft, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
        y += subMetrics.lineSpacing();
    }
    if (pill)
        pill->paint(p, QPointF(textLeft, y + 7), textWidth);
    const QRectF arrow(full.width() - kWideInset - arrowSize, full.center().y() - arrowSize / 2, arrowSize, arrowSize);
    paintIcon(p, arrow, QStringLiteral("north_east"), arrowSize, withOpacity(colours.onSurface, 0.5));
}

// The early return makes repeated calls do nothing, which the handlers rely on: a hold, a leave
// and a release may each clear the same press.
void ToolTile::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    refreshShadow();
    // Starts from the current scale, so a quick click does not jump: released at 0.98, the card
    // grows from 0.98 to 1.0. A running animation is stopped first, as two would both write
    // m_scale.
    const double from = m_scale;
    const double to = pressed ? 0.96 : 1.0;
    if (m_scaleAnimation)
        m_scaleAnimation->stop();
    m_scaleAnimation = animate(this, 120, QEasingCurve::OutCubic, [this, from, to](double t) {
        m_scale = from + (to - from) * t;
        update();
    });
}

void ToolTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(true);
    QWidget::mousePressEvent(event);
}

void ToolTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Read before setPressed clears it. A press already cancelled by a hold or by the pointer
    // leaving gives false here, and a release outside the card is no tap either.
    const bool wasPressed = m_pressed;
    setPressed(false);
    if (wasPressed && rect().contains(event->position().toPoint()) && m_parts.onTap)
        m_parts.onTap();
}

void ToolTile::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    setPressed(false);
    if (m_parts.onLongPress)
        m_parts.onLongPress();
}

void ToolTile::keyPressEvent(QKeyEvent* event)
{
    // An auto-repeated key goes on to the base class, so holding Return opens the tool once. The
    // first press is consumed even when no tap callback is set.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && !event->isAutoRepeat()) {
        if (m_parts.onTap)
            m_parts.onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolTile::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    refreshShadow();
    update();
    QWidget::enterEvent(event);
}

void ToolTile::leaveEvent(QEvent* event)
{
    // Cleared before setPressed, which may refresh the shadow from it. The refresh below is still
    // needed, as setPressed returns early when nothing was pressed.
    m_hovered = false;
    setPressed(false);
    refreshShadow();
    update();
    QWidget::leaveEvent(event);
}

void ToolTile::focusInEvent(QFocusEvent* event)
{
    // The ring appears for focus that came by keyboard; a click also gives focus under StrongFocus
    // but leaves the ring off.
    m_focused = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void ToolTile::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    update();
    QWidget::focusOutEvent(event);
}
