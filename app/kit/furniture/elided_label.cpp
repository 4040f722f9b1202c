/*
 * Draws plain text itself, wrapped to a limited number of lines. Heights of multi-line labels,
 * elision queries and painting take their lines from layoutLines, which remembers a few widths for
 * the current text and font; shapeLines does the wrapping on a miss. Both expect the width of the
 * text alone, whereas heightForWidth takes the whole widget's width and subtracts the margins.
 */
#include "kit/furniture/elided_label.h"

#include "kit/furniture/furniture_text.h"
#include "kit/ui/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// A maxLines below 1 counts as 1: shapeLines compares its line count with m_maxLines - 1, which
// could never match for 0, so no line would be elided.
ElidedLabel::ElidedLabel(const QString& text, const TextStyle& style, const QColor& colour, int maxLines,
    QWidget* parent)
    : QLabel(parent), m_colour(colour), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(exactFont(style));
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ElidedLabel::setLeadingIcon(const QString& glyph, int size)
{
    m_glyph = glyph;
    m_glyphSize = size;
    QMargins m = contentsMargins();
    // The glyph is drawn inside the left margin: size 16 reserves 20 px, 4 of them as the gap
    // before the text. An empty glyph sets that margin back to 0.
    m.setLeft(glyph.isEmpty() ? 0 : size + 4);
    setContentsMargins(m);
    update();
}

ElidedLabel::Lines ElidedLabel::layoutLines(int width) const
{
    // Layouts ask for the same few widths (hint, minimum, final) again and again; shaping the text
    // is the expensive part.
    if (m_cacheText != text() || m_cacheFont != font()) {
        m_cache.clear();
        m_cacheText = text();
        m_cacheFont = font();
    }
    for (const Cache& entry : m_cache)
        if (entry.width == width)
            return entry.lines;
    Lines out = shapeLines(width);
    // The width shaped longest ago goes first, so the cache stays at kCachedWidths entries.
    if (m_cache.size() == kCachedWidths)
        m_cache.removeFirst();
    m_cache.append(Cache{width, out});
    return out;
}

ElidedLabel::Lines ElidedLabel::shapeLines(int width) const
{
    Lines out;
    const QString content = text();
    if (content.isEmpty() || width <= 0)
        return out;
    const QFontMetricsF metrics(font());
    QTextLayout layout(content, font());
    QTextOption option;
    option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With three lines allowed, the first two are kept as wrapped; once two are stored, the
        // third gets everything from its start to the end of the text.
        if (int(out.lines.size()) == m_maxLines - 1) {
            // The last line takes the rest of the text and ends in an ellipsis when it is cut.
            const QString rest = content.mid(line.textStart());
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            // elidedText returns the string unchanged when it fits, so a difference means the text
            // was cut.
            out.elided = shown != rest;
            out.lines.append(shown);
            break;
        }
        out.lines.append(content.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return out;
}

QStringList ElidedLabel::linesFor(int width) const { return layoutLines(width).lines; }

bool ElidedLabel::isElided() const { return layoutLines(contentsRect().width()).elided; }

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins m = contentsMargins();
    // Rounded up, since losing a fraction of a pixel could elide the text at its own preferred
    // width.
    const int w = int(std::ceil(metrics.horizontalAdvance(text()))) + m.left() + m.right();
    return QSize(w, heightForWidth(w));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), int(std::ceil(QFontMetricsF(font()).height())) + m.top() + m.bottom());
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Empty text or a width of 0 gives no lines, yet the label keeps the height of one.
    const int lines = m_maxLines == 1 ? 1 : std::max<int>(1, int(layoutLines(width - m.left() - m.right()).lines.size()));
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines)) + m.top() + m.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(m_colour);
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    if (!m_glyph.isEmpty()) {
        const double top = area.top() + (metrics.lineSpacing() - m_glyphSize) / 2;
        paintIcon(p, QRectF(area.left() - m_glyphSize - 4, top, m_glyphSize, m_glyphSize), m_glyph, m_glyphSize, m_colour);
    }
    // drawText places the baseline at y, so the first line starts one ascent below the top.
    double y = area.top() + metrics.ascent();
    for (const QString& line : layoutLines(area.width()).lines) {
        p.drawText(QPointF(area.left(), y), line);
        y += metrics.lineSpacing();
    }
}
