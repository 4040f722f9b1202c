/*
 * Paints a small rounded badge from one flag, which picks the words, the glyph and the colour.
 * sizeHint and paintEvent lay it out from the same constants, so a change to the spacing belongs
 * in both. Nothing is cached, so a new theme or flag takes effect with a new size request and a
 * repaint.
 */
#include "kit/ui/status_pill.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kGlyph = 13;
constexpr double kPadH = 8;
constexpr double kPadV = 3;
constexpr double kGap = 4;
} // namespace

StatusPill::StatusPill(bool finished, QWidget* parent) : QWidget(parent), m_finished(finished)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text());
    followTheme(this, [this]() {
        updateGeometry();
        update();
    });
}

void StatusPill::setFinished(bool finished)
{
    m_finished = finished;
    setAccessibleName(text());
    // The two texts differ in width, and the fixed size policy makes the layout follow sizeHint,
    // so a repaint alone would leave the old width.
    updateGeometry();
    update();
}

QString StatusPill::text() const
{
    return m_finished ? QStringLiteral("Finished") : QStringLiteral("In progress");
}

QColor StatusPill::colour() const
{
    const bool dark = themeOf(this).brightness == Brightness::dark;
    if (m_finished)
        return dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
    return dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xB2, 0x6A, 0x00);
}

QFont StatusPill::labelFont() const
{
    TextStyle style = themeOf(this).text.labelSmall;
    style.weight = 700;
    return style.font();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    // With words 60 px wide this is 16 + 13 + 4 + 60 = 93; fractions are rounded up below so the
    // last letter is not cut.
    const double w = kPadH * 2 + kGlyph + kGap + fm.horizontalAdvance(text());
    const double h = std::max(kGlyph, fm.height()) + 2 * kPadV;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c, 0.14));
    // A radius of half the height makes both ends half circles at whatever height the font gives.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QString glyph = m_finished ? QStringLiteral("check_circle") : QStringLiteral("timelapse");
    paintIcon(p, QRectF(kPadH, (height() - kGlyph) / 2, kGlyph, kGlyph), glyph, kGlyph, c);
    p.setFont(labelFont());
    p.setPen(c);
    p.drawText(QRectF(kPadH + kGlyph + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
