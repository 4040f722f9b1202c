/*
 * Measures and paints the pill by one shared rule: each character is placed on its own, a digit
 * taking a cell as wide as the font's widest digit and other characters their own advance. The
 * size hint adds up those widths, and painting steps through the text with the same ones. A change
 * to the stepping in one must be made in the other, or the text no longer fits the pill.
 */
#include "kit/furniture/tool_header_pill.h"

#include "kit/furniture/furniture_text.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double padX = 11;
constexpr double padY = 5;
constexpr double glyphSize = 13;
constexpr double glyphGap = 6;

double digitCell(const QFontMetricsF& metrics)
{
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c)
        cell = std::max(cell, metrics.horizontalAdvance(QLatin1Char(c)));
    return cell;
}
} // namespace

ToolHeaderPill::ToolHeaderPill(const QString& text, const QString& glyph, QWidget* parent)
    : QWidget(parent), m_text(text), m_glyph(glyph)
{
    setObjectName(QStringLiteral("toolHeaderPill"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ToolHeaderPill::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The new text may need another width, so the parent layout has to ask for the size hint
    // again; the repaint is requested separately because "120" and "121" measure the same.
    updateGeometry();
    update();
}

QFont ToolHeaderPill::textFont() const { return exactFont(textStyle(11.5, 700)); }

double ToolHeaderPill::textWidth(const QString& text) const
{
    const QFontMetricsF metrics(textFont());
    const double cell = digitCell(metrics);
    double width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

QSize ToolHeaderPill::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Rounded up below so that the text is not cut: a text 30.2 wide gives 11 + 13 + 6 + 30.2 + 11
    // = 71.2, hence 72.
    const double w = padX + glyphSize + glyphGap + textWidth(m_text) + padX;
    const double h = std::max(glyphSize, metrics.height()) + 2 * padY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void ToolHeaderPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and centred on its path, so half a unit of inset keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    p.setPen(QPen(withOpacity(Qt::white, 0.26), 1));
    p.setBrush(withOpacity(Qt::white, 0.18));
    p.drawRoundedRect(box, radius, radius);

    const double midY = height() / 2.0;
    paintIcon(p, QRectF(padX, midY - glyphSize / 2, glyphSize, glyphSize), m_glyph, glyphSize, Qt::white);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    const double baseline = midY - metrics.height() / 2 + metrics.ascent();
    p.setFont(font);
    p.setPen(Qt::white);
    double x = padX + glyphSize + glyphGap;
    for (const QChar c : m_text) {
        const double advance = metrics.horizontalAdvance(c);
        if (c.isDigit()) {
            // Centres a narrow digit: with a cell of 8 and an advance of 5 it starts 1.5 further
            // right.
            p.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
            x += cell;
        } else {
            p.drawText(QPointF(x, baseline), QString(c));
            x += advance;
        }
    }
}
