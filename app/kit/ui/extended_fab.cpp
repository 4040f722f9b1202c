/*
 * Paints a rounded button with icon and label and keeps it in its parent's corner. The widget is
 * larger than the visible shape by a strip of kShadow at the right and bottom, which sizing,
 * placing and painting must all count in the same way. An event filter on the parent places the
 * button again at each resize.
 */
#include "kit/ui/extended_fab.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/pressable_paint.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kHeight = 56;
constexpr double kPad = 20;
constexpr double kGlyph = 24;
constexpr double kGap = 10;
constexpr double kShadow = 6; // room kept for the shadow under the shape
} // namespace

ExtendedFab::ExtendedFab(const QString& iconName, const QString& label, QWidget* parent)
    : PressableButton(label, parent)
{
    setIconName(iconName);
    // The filter is set on the parent given here; a button created without one gets no resize
    // events to follow.
    if (parent)
        parent->installEventFilter(this);
}

QFont ExtendedFab::labelFont() const { return themeOf(this).text.labelLarge.font(); }

QSize ExtendedFab::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    // A label 60 px wide gives 40 + 24 + 10 + 60 + 6 = 140, by a height of 62.
    const double w = 2 * kPad + kGlyph + kGap + fm.horizontalAdvance(text()) + kShadow;
    return QSize(int(std::ceil(w)), int(kHeight + kShadow));
}

void ExtendedFab::placeInParent(int margin)
{
    if (!parentWidget())
        return;
    const QSize size = sizeHint();
    // Adding kShadow back measures the margin from the shape, not from the widget. In a parent 400
    // wide, a button of 140 goes to x = 400 - 16 - 140 + 6 = 250; its shape is 134 wide and ends
    // at 384, 16 px in.
    setGeometry(parentWidget()->width() - margin - size.width() + int(kShadow),
        parentWidget()->height() - margin - size.height() + int(kShadow), size.width(), size.height());
    raise();
}

bool ExtendedFab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInParent();
    return PressableButton::eventFilter(watched, event);
}

void ExtendedFab::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = coloursOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width() - kShadow, height() - kShadow);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    // Three faint copies, 4.5, 3 and 1.5 px down, overlap most near the shape, which softens the
    // edge. They stay within the 6 px strip and must come before the fill that covers their upper
    // parts.
    for (int i = 3; i >= 1; --i)
        p.fillPath(shape.translated(0, i * 1.5), withOpacity(c.shadow, 0.06));
    p.fillPath(shape, c.primaryContainer);
    const QColor fg = c.onPrimaryContainer;
    pressable::paintStateLayer(p, shape, fg, isEnabled(), isDown(), focusShown(), hovered());
    paintIcon(p, QRectF(kPad, (box.height() - kGlyph) / 2, kGlyph, kGlyph), iconName(), kGlyph, fg);
    p.setFont(labelFont());
    p.setPen(fg);
    p.drawText(QRectF(kPad + kGlyph + kGap, 0, box.width(), box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
