/*
 * Measures and paints what the pressable controls have in common. leadingIconWidth and
 * paintLeadingIcon add the same glyph size and gap, so a width measured with the first fits the
 * label position returned by the second.
 */
#include "kit/ui/pressable_paint.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace pressable {

double leadingIconWidth(const QString& iconName)
{
    return iconName.isEmpty() ? 0.0 : glyphSize + glyphGap;
}

void paintStateLayer(QPainter& p, const QPainterPath& shape, const QColor& foreground, bool enabled, bool down,
                     bool focusShown, bool hovered)
{
    // The states do not add up: a control both hovered and pressed gets one fill at 0.10, not
    // 0.18.
    if (enabled && (down || focusShown || hovered))
        p.fillPath(shape, withOpacity(foreground, down || focusShown ? 0.10 : 0.08));
}

double paintLeadingIcon(QPainter& p, double x, double height, const QString& iconName, const QColor& colour)
{
    if (iconName.isEmpty())
        return x;
    paintIcon(p, QRectF(x, (height - glyphSize) / 2, glyphSize, glyphSize), iconName, glyphSize, colour);
    return x + glyphSize + glyphGap;
}

} // namespace pressable
