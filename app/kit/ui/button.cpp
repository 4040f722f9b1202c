/*
 * Measures, colours and paints a push button from the theme. One set of metrics (padding, radius,
 * font) feeds both the size hint and the painting, so the label fits the size asked for. Painting
 * lays down a kept picture of the fill and border, then the state layer, then glyph and label. The
 * text width, outline and plate are kept between paints and compared with the values they were
 * made from, so a setter only has to ask for a repaint and never clears them.
 */
#include "kit/ui/button.h"

#include "kit/ui/pressable_paint.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QFocusEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// A floor for the height only: a larger font or padding still makes the button taller.
constexpr double minHeight = 40;
} // namespace

Button::Button(const QString& label, ButtonKind kind, QWidget* parent) : PressableButton(label, parent), m_kind(kind)
{
    // Layouts give the button exactly its size hint, so whatever changes the hint must also call
    // updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Button::setKind(ButtonKind kind)
{
    m_kind = kind;
    // Padding, label weight and letter spacing depend on the kind, so the size hint may change
    // with it.
    updateGeometry();
    update();
}

void Button::setColours(const QColor& background, const QColor& foreground)
{
    // Colours don't affect the size, so a repaint is enough, and setting the same pair again costs
    // nothing.
    if (background == m_background && foreground == m_foreground)
        return;
    m_background = background;
    m_foreground = foreground;
    update();
}

Button::Metrics Button::metrics() const
{
    const Theme& theme = themeOf(this);
    // Tonal and text buttons share the filled button's style; the text kind then replaces its
    // padding below.
    const ButtonStyle& style =
        m_kind == ButtonKind::outlined ? theme.components.outlinedButton : theme.components.filledButton;
    TextStyle text = theme.text.labelLarge;
    text.weight = style.labelWeight;
    text.letterSpacing = style.letterSpacing;
    QMarginsF padding = style.padding;
    if (m_kind == ButtonKind::text)
        padding = QMarginsF(12, 10, 12, 10);
    return {padding, style.radius, text.font()};
}

QColor Button::backgroundColour() const
{
    // A fixed background wins even over the disabled look, whereas foregroundColour() tests for
    // disabled first.
    if (m_background.isValid())
        return m_background;
    const Theme& theme = themeOf(this);
    if (!isEnabled())
        return m_kind == ButtonKind::filled || m_kind == ButtonKind::tonal ? withOpacity(theme.colors.onSurface, 0.12)
                                                                           : QColor(Qt::transparent);
    switch (m_kind) {
    case ButtonKind::filled:
        // An invalid colour in the theme's button style means it sets none, and the colour
        // scheme's role is used.
        return theme.components.filledButton.background.isValid() ? theme.components.filledButton.background
                                                                  : theme.colors.primary;
    case ButtonKind::tonal:
        return theme.colors.secondaryContainer;
    case ButtonKind::outlined:
        return theme.components.outlinedButton.background.isValid() ? theme.components.outlinedButton.background
                                                                    : QColor(Qt::transparent);
    case ButtonKind::text:
        return Qt::transparent;
    }
    return Qt::transparent;
}

QColor Button::foregroundColour() const
{
    const Theme& theme = themeOf(this);
    // Comes before the fixed foreground, so a disabled button's label fades whatever setColours()
    // was given.
    if (!isEnabled())
        return withOpacity(theme.colors.onSurface, 0.38);
    if (m_foreground.isValid())
        return m_foreground;
    switch (m_kind) {
    case ButtonKind::filled:
        return theme.components.filledButton.foreground.isValid() ? theme.components.filledButton.foreground
                                                                  : theme.colors.onPrimary;
    case ButtonKind::tonal:
        return theme.colors.onSecondaryContainer;
    case ButtonKind::outlined:
        return theme.components.outlinedButton.foreground.isValid() ? theme.components.outlinedButton.foreground
                                                                    : theme.colors.primary;
    case ButtonKind::text:
        return theme.colors.primary;
    }
    return theme.colors.primary;
}

const QPainterPath& Button::outline(double radius) const
{
    // The initial radius of -1 matches no real one, so the first call builds the path.
    if (m_outlineSize != size() || m_outlineRadius != radius) {
        m_outline = QPainterPath();
        // The half-pixel inset keeps a 1 wide border, centred on the path, inside the widget: at
        // 100 wide the right edge runs at 99.5 and its stroke covers 99 to 100. Without it half
        // the stroke would be cut off.
        m_outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        m_outlineSize = size();
        m_outlineRadius = radius;
    }
    return m_outline;
}

QPixmap Button::plate(double radius, const QColor& fill, const QColor& border) const
{
    // Stroking the smoothed outline costs more than the rest of the button, so the fill and
    // outline are drawn once per look.
    const double ratio = devicePixelRatioF();
    // The plate is held in device pixels, so a move to a screen with another pixel ratio redraws
    // it too. The size is compared using the same rounded product it is created with: 101 wide at
    // 1.5 is 152 both times.
    if (m_plate.isNull() || m_plate.size() != size() * ratio || m_plate.devicePixelRatio() != ratio
        || m_plateRadius != radius || m_plateFill != fill || m_plateBorder != border) {
        m_plate = QPixmap(size() * ratio);
        m_plate.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and the corners outside the outline are not
        // painted over.
        m_plate.fill(Qt::transparent);
        QPainter p(&m_plate);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(outline(radius), fill);
        // Only outlined buttons pass a valid border.
        if (border.isValid()) {
            p.setPen(QPen(border, 1));
            p.drawPath(outline(radius));
        }
        m_plateRadius = radius;
        m_plateFill = fill;
        m_plateBorder = border;
    }
    return m_plate;
}

double Button::labelWidth(const QFont& font) const
{
    // Measuring shapes the whole label; a repaint of an unchanged label need not.
    if (font != m_measuredFont || text() != m_measuredText) {
        m_measuredFont = font;
        m_measuredText = text();
        // The font and text kept above are the key to this width, so the three must change
        // together.
        m_measuredWidth = QFontMetricsF(font).horizontalAdvance(m_measuredText);
    }
    return m_measuredWidth;
}

QSize Button::sizeHint() const
{
    const Metrics m = metrics();
    const QFontMetricsF fm(m.font);
    const double w = labelWidth(m.font) + m.padding.left() + m.padding.right()
        + pressable::leadingIconWidth(iconName());
    // With the text kind's padding of 10 above and below, a font 17 high gives 37, which is raised
    // to 40.
    const double h = std::max(minHeight, fm.height() + m.padding.top() + m.padding.bottom());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void Button::paintEvent(QPaintEvent*)
{
    const Metrics m = metrics();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // Caps the corners at a half circle: a theme radius of 100 on a button 40 high becomes 20.
    const double radius = std::min(m.radius, box.height() / 2);
    QColor border;
    if (m_kind == ButtonKind::outlined)
        border = !isEnabled() ? withOpacity(coloursOf(this).onSurface, 0.12)
            : themeOf(this).components.outlinedButton.border.isValid() ? themeOf(this).components.outlinedButton.border
                                                                   : coloursOf(this).outline;
    p.drawPixmap(0, 0, plate(radius, backgroundColour(), border));
    const QColor fg = foregroundColour();
    // Lies over the plate but under the label, and is kept out of the plate so that hover and
    // press don't redraw it.
    pressable::paintStateLayer(p, outline(radius), fg, isEnabled(), isDown(), focusShown(), hovered());

    const double textWidth = labelWidth(m.font);
    // Glyph and label are centred as one group: 80 of content in a box of 120 starts at 20.
    const double contentWidth = textWidth + pressable::leadingIconWidth(iconName());
    const double x = pressable::paintLeadingIcon(p, (box.width() - contentWidth) / 2, box.height(), iconName(), fg);
    p.setFont(m.font);
    p.setPen(fg);
    // The extra 1 leaves slack for rounding in the measured width. Mnemonics aren't asked for, so
    // an ampersand in the label is drawn as it stands.
    p.drawText(
        QRectF(x, 0, textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}





