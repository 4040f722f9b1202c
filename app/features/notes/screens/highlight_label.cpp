/*
 * Lays out and paints one text made of an optional lead followed by the pieces. text() joins them
 * into a single string, and heightForWidth and paintEvent both break that string with the same
 * wrap mode and line cap, stepping by the line spacing of m_font. Lead and matches are not
 * separate widgets but format ranges, whose offsets count characters in the joined string.
 */
#include "features/notes/screens/highlight_label.h"

#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

QString joined(const QString& lead, const QList<HighlightPiece>& pieces)
{
    QString out = lead;
    for (const auto& piece : pieces)
        out += piece.text;
    return out;
}

} // namespace

// A cap below one line is raised to one. The height-for-width policy makes layouts ask
// heightForWidth, and a theme change needs just a repaint because the scheme colours are read
// while painting.
HighlightLabel::HighlightLabel(QList<HighlightPiece> pieces, QFont font, int maxLines, QWidget* parent)
    : QWidget(parent), m_pieces(std::move(pieces)), m_font(std::move(font)), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text());
    followTheme(this, [this] { update(); });
}

// The lead is part of text(), so a new one changes the accessible name and perhaps the number of
// lines, not just the picture.
void HighlightLabel::setLead(const QString& lead, const QColor& colour, const QFont& font)
{
    m_lead = lead;
    m_leadColour = colour;
    m_leadFont = font;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString HighlightLabel::text() const { return joined(m_lead, m_pieces); }

int HighlightLabel::matchCount() const
{
    return int(std::count_if(m_pieces.begin(), m_pieces.end(), [](const auto& p) { return p.match; }));
}

// Counts the lines the text takes at this width, stopping at the cap. At least one line is
// reserved, and the result is rounded up: 3 lines at a spacing of 17.2 give 51.6, so 52.
int HighlightLabel::heightForWidth(int width) const
{
    const QFontMetricsF fm(m_font);
    QTextLayout layout(text(), m_font);
    QTextOption option;
    option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (lines < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    return int(std::ceil(std::max(1, lines) * fm.lineSpacing()));
}

QSize HighlightLabel::sizeHint() const { return QSize(300, heightForWidth(300)); }

QSize HighlightLabel::minimumSizeHint() const { return QSize(0, int(std::ceil(QFontMetricsF(m_font).lineSpacing()))); }

void HighlightLabel::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    const QString all = text();
    QTextLayout layout(all, m_font);
    QList<QTextLayout::FormatRange> formats;
    if (!m_lead.isEmpty()) {
        QTextCharFormat lead;
        lead.setFont(m_leadFont);
        lead.setForeground(m_leadColour);
        formats << QTextLayout::FormatRange{0, int(m_lead.size()), lead};
    }
    // Running offset of the current piece. With the lead "Key: " (5 characters), a plain "my " and
    // a matching "song", the match range starts at 8 and is 4 long.
    int at = int(m_lead.size());
    for (const auto& piece : m_pieces) {
        if (piece.match) {
            QTextCharFormat match;
            QFont bold = m_font;
            bold.setWeight(QFont::Bold);
            match.setFont(bold);
            match.setForeground(c.onPrimaryContainer);
            match.setBackground(c.primaryContainer);
            formats << QTextLayout::FormatRange{at, int(piece.text.size()), match};
        }
        at += int(piece.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    const QFontMetricsF fm(m_font);
    double y = 0;
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        lines << line;
    }
    layout.endLayout();
    // The pen colours the text that no format range gives a foreground of its own.
    p.setPen(c.*m_role);
    // Text remains beyond the last line laid out: a last line starting at 30 with 32 characters
    // ends at 62, so a text of 80 is cut.
    const bool cut = !lines.isEmpty() && lines.last().textStart() + lines.last().textLength() < all.size();
    p.setClipRect(rect());
    layout.draw(&p, QPointF(0, 0));
    // An unwrapped line takes in the whole text however narrow the label is, so cut stays false
    // there and the natural width has to be compared instead. Either condition implies that lines
    // has a last element.
    if (cut || (lines.size() == 1 && m_maxLines == 1 && lines.first().naturalTextWidth() > width())) {
        // Cover the end of the last line with an ellipsis.
        const QTextLine last = lines.last();
        const double dots = fm.horizontalAdvance(QStringLiteral("…")) + 2;
        const QRectF tail(width() - dots, last.y(), dots, fm.lineSpacing());
        // The patch hides the glyphs under the dots, so its colour has to match the surface the
        // label stands on.
        p.fillRect(tail, c.surfaceContainerLow);
        p.setFont(m_font);
        p.drawText(tail, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("…"));
    }
}
