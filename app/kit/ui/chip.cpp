/*
 * Measures and paints a chip from the theme's chip style, which is looked up afresh on each call,
 * with no sizes or pictures kept in between. The size hint and the painting use the same label
 * font and horizontal padding, so the label fits. Selection changes only the background.
 */
#include "kit/ui/chip.h"

#include "kit/ui/pressable_paint.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QFocusEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

Chip::Chip(const QString& label, QWidget* parent) : PressableButton(label, parent)
{
    // Layouts keep the chip at exactly its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The size hint doesn't depend on the selection, so no new layout is needed.
    update();
}

QColor Chip::backgroundColour() const
{
    const ChipStyle& style = themeOf(this).components.chip;
    return m_selected ? style.selectedBackground : style.background;
}

QFont Chip::labelFont() const
{
    // A copy, so that the chip's own weight doesn't alter the theme's label style.
    TextStyle text = themeOf(this).text.labelLarge;
    text.weight = themeOf(this).components.chip.labelWeight;
    return text.font();
}

QSize Chip::sizeHint() const
{
    const ChipStyle& style = themeOf(this).components.chip;
    const QFontMetricsF fm(labelFont());
    const double w =
        fm.horizontalAdvance(text()) + 2 * style.paddingHorizontal + pressable::leadingIconWidth(iconName());
    // The glyph's height counts only when there is an icon. Without one, a font 17 high with a
    // vertical padding of 8 gives 33.
    const double h =
        std::max(fm.height(), iconName().isEmpty() ? 0.0 : pressable::glyphSize) + 2 * style.paddingVertical;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void Chip::paintEvent(QPaintEvent*)
{
    const ChipStyle& style = themeOf(this).components.chip;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, style.radius, style.radius);
    p.fillPath(shape, backgroundColour());
    const QColor fg = style.label;
    // Drawn between background and label, so it tints the chip without covering the text.
    pressable::paintStateLayer(p, shape, fg, isEnabled(), isDown(), focusShown(), hovered());

    const double x = pressable::paintLeadingIcon(p, style.paddingHorizontal, box.height(), iconName(), fg);
    p.setFont(labelFont());
    p.setPen(isEnabled() ? fg : withOpacity(fg, 0.38));
    // The label runs from the end of the glyph to the right padding, with 1 to spare for rounding.
    p.drawText(QRectF(x, 0, box.width() - x - style.paddingHorizontal + 1, box.height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}





