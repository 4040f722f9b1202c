/*
 * Measures text in points and paints it as positioned glyphs on a PDF. PdfTypesetter caches a face
 * per size and weight, and its shaped glyphs serve both the width checks and the painting.
 * paintPdfSections places a section's bands on pages first, then paints page by page, with
 * GlyphBatches gathering the text of the content and then of the footer. Layout stays in points
 * until painting multiplies by the typesetter's scale, so typesetter and writer must agree on
 * resolution.
 */
#include "features/setlist/pdf_flow.h"

#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

// At 1200 dpi one point is 1200 / 72, about 16.7 device units.
PdfTypesetter::PdfTypesetter(QString family, QPaintDevice& device)
    : m_family(std::move(family)), m_device(device), m_scale(device.logicalDpiY() / 72.0)
{
}

// Colour is not part of the key because it does not affect shaping. The faces sit behind shared
// pointers, so a returned reference stays good when the hash grows.
PdfTypesetter::Face& PdfTypesetter::face(const PdfStyle& style) const
{
    const QPair<double, bool> key(style.size, style.bold);
    auto it = m_faces.find(key);
    if (it == m_faces.end()) {
        QFont f(m_family);
        f.setPointSizeF(style.size);
        f.setWeight(style.bold ? QFont::Bold : QFont::Normal);
        // Qt shapes without ligatures when letters are spaced at all; one 64th of a device unit
        // (1/1200 inch at most) keeps "fi" as two glyphs, so the PDF's text reads "fire", not
        // "ﬁre", when searched or copied.
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
        // Outlines scale in the PDF; hinting them for the device's grid is wasted work.
        f.setHintingPreference(QFont::PreferNoHinting);
        const QFont resolved(f, &m_device);
        it = m_faces.insert(key, std::make_shared<Face>(Face{resolved, QFontMetricsF(resolved, &m_device), {}}));
    }
    return **it;
}

QFont PdfTypesetter::font(const PdfStyle& style) const
{
    return face(style).font;
}

PdfShaped PdfTypesetter::shape(const QString& text, const Face& face) const
{
    PdfShaped out;
    if (text.isEmpty())
        return out;
    QTextLayout layout(text, face.font, &m_device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return out;
    out.width = line.horizontalAdvance() / m_scale;
    // Glyph positions come measured from the top of the line. Taking off the ascent puts the
    // origin on the baseline, where PdfDraw::at expects it.
    const QPointF baseline(0, line.ascent());
    for (QGlyphRun run : layout.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p -= baseline;
        run.setPositions(positions);
        out.runs.append(run);
    }
    return out;
}

// Use the answer before the next call: a longer text overwrites m_scratch, and inserting a short
// one may move the entries of the hash.
const PdfShaped& PdfTypesetter::shaped(const QString& text, const PdfStyle& style) const
{
    constexpr qsizetype kKeptUpTo = 64; // words and chords, not whole lines
    Face& f = face(style);
    if (text.size() > kKeptUpTo) {
        m_scratch = shape(text, f);
        return m_scratch;
    }
    auto it = f.shapes.constFind(text);
    if (it == f.shapes.constEnd())
        it = f.shapes.insert(text, shape(text, f));
    return *it;
}

double PdfTypesetter::ascent(const PdfStyle& style) const
{
    return face(style).metrics.ascent() / m_scale;
}

double PdfTypesetter::lineHeight(const PdfStyle& style) const
{
    return face(style).metrics.height() / m_scale;
}

// Fills a line word by word, keeping a running width, and starts a new line when the next word no
// longer fits. The parameter hides the method of the same name, hence this->width.
QStringList PdfTypesetter::wrap(const QString& text, const PdfStyle& style, double width) const
{
    QStringList lines;
    QString line;
    double used = 0;
    for (const QString& word : splitWords(text)) {
        // White space at the end of a word is left out of the fit test, so it may hang over the
        // edge without forcing a break.
        qsizetype end = word.size();
        while (end > 0 && word.at(end - 1).isSpace())
            --end;
        const double ink = this->width(word.left(end), style);
        // Word by word the widths add up a little differently from the whole line (kerning);
        // a close call is settled by measuring the line as it would print.
        if (!line.isEmpty() && used + ink > width && this->width(line + word.left(end), style) > width) {
            // With width 100, used 70 and ink 35 the sum is 105, but the break comes only if the
            // joined line also measures over 100.
            lines.append(line);
            line.clear();
            used = 0;
        }
        if (line.isEmpty() && ink > width) {
            QStringList pieces = breakWord(word.left(end), style, width);
            // The last piece becomes the open line, so following words can join it; the pieces
            // before it are complete lines.
            line = pieces.takeLast() + word.mid(end);
            lines.append(pieces);
            used = this->width(line, style);
            continue;
        }
        line += word;
        used += this->width(word, style);
    }
    lines.append(line);
    return lines;
}

QStringList PdfTypesetter::breakWord(const QString& word, const PdfStyle& style, double width) const
{
    const QFontMetricsF& metrics = face(style).metrics;
    const double limit = width * m_scale;
    QStringList pieces;
    qsizetype start = 0;
    double used = 0;
    for (qsizetype i = 0; i < word.size();) {
        // A surrogate pair is one character.
        const qsizetype n = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
        const double advance = n == 1 ? metrics.horizontalAdvance(word.at(i)) : metrics.horizontalAdvance(word.mid(i, n));
        // The i > start test gives every piece at least one character, even when that character
        // alone is too wide. With a limit of 10 and advances of 4, the cut comes before the third
        // character.
        if (used + advance > limit && i > start) {
            pieces.append(word.mid(start, i - start));
            start = i;
            used = 0;
        }
        used += advance;
        i += n;
    }
    pieces.append(word.mid(start));
    return pieces;
}

QString PdfTypesetter::elide(const QString& text, const PdfStyle& style, double width) const
{
    if (this->width(text, style) <= width)
        return text;
    // The metrics work in device units, so the width is scaled up from points.
    return face(style).metrics.elidedText(text, Qt::ElideRight, width * m_scale);
}

QStringList splitWords(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A word ends at the last of a run of white space: "a  b" gives "a  " and "b". Leading
        // space forms a word of its own, and joining the words restores the text.
        if (text.at(i).isSpace() && (i + 1 == text.size() || !text.at(i + 1).isSpace())) {
            out.append(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size() || out.isEmpty())
        out.append(text.mid(start));
    return out;
}

QSizeF pdfPageSize(const QPdfWriter& writer)
{
    return writer.pageLayout().fullRectPoints().size();
}

namespace {

// The pointer leads into the section's own band list, which must stay unchanged until the page is
// painted.
struct Placed {
    const PdfBand* band;
    double top;
};

// The section's bands page by page, each with its top within the content box.
QList<QList<Placed>> paginate(const PdfSection& section, const QRectF& flow)
{
    // Starting with one page means a section without bands still gets a page and its footer.
    QList<QList<Placed>> pages(1);
    double y = flow.top();
    for (const PdfBand& band : section.bands) {
        double before = pages.last().isEmpty() && y == flow.top() ? 0 : band.spaceBefore;
        // A band taller than the flow area stays on an empty page, as a new page would not help.
        // With the bottom at 700, y at 680, 10 before and a height of 20, the band would end at
        // 710 and moves to the next page, where its space before is dropped. Space after does not
        // count towards the fit.
        if (y + before + band.height > flow.bottom() && !pages.last().isEmpty()) {
            pages.append(QList<Placed>());
            y = flow.top();
            before = 0;
        }
        pages.last().append({&band, y + before});
        y += before + band.height + band.spaceAfter;
    }
    return pages;
}

// Collects the glyphs of one area of a page by colour and font and paints each collection as
// one glyph run: far fewer text objects in the PDF than one per word.
class GlyphBatches
{
public:
    GlyphBatches(QPainter& painter, const PdfTypesetter& typesetter) : m_painter(painter), m_ts(typesetter) {}

    void add(const QList<PdfDraw>& draws, QPointF origin)
    {
        const double k = m_ts.scale();
        for (const PdfDraw& draw : draws) {
            const QPointF at = (origin + draw.at) * k;
            if (draw.isRule()) {
                // Rules are painted at once while text waits for paint(), so rules lie beneath the
                // text of their area whatever the order of the draws.
                m_painter.fillRect(QRectF(at, draw.rule * k), draw.style.colour);
                continue;
            }
            for (const QGlyphRun& run : m_ts.shaped(draw.text, draw.style).runs) {
                Batch& batch = batchFor(draw.style.colour, run.rawFont());
                batch.glyphs += run.glyphIndexes();
                // Positions become absolute on the page here, which is why paint() draws each run
                // at (0, 0).
                for (const QPointF& p : run.positions())
                    batch.positions.append(p + at);
            }
        }
    }

    void paint()
    {
        for (const Batch& batch : m_batches) {
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            m_painter.setPen(batch.colour);
            m_painter.drawGlyphRun(QPointF(0, 0), run);
        }
        // Emptied so that the footer pass does not paint the content's glyphs again.
        m_batches.clear();
    }

private:
    struct Batch {
        QColor colour;
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    // The reference holds only until the next call, since appending may move the batches.
    Batch& batchFor(const QColor& colour, const QRawFont& font)
    {
        for (Batch& b : m_batches) {
            if (b.colour == colour && b.font == font)
                return b;
        }
        m_batches.append(Batch{colour, font, {}, {}});
        return m_batches.last();
    }

    QPainter& m_painter;
    const PdfTypesetter& m_ts;
    QList<Batch> m_batches;
};

} // namespace

int paintPdfSections(QPdfWriter& writer, const PdfTypesetter& typesetter, const QList<PdfSection>& sections)
{
    const QSizeF page = pdfPageSize(writer);
    const double k = typesetter.scale();
    QPainter painter(&writer);
    GlyphBatches batches(painter, typesetter);
    int pageCount = 0;
    for (const PdfSection& section : sections) {
        const QRectF content = QRectF(QPointF(0, 0), page).marginsRemoved(section.margins);
        QRectF flow = content;
        // With the content's bottom at 800, a footer 20 high and a gap of 10, bands end at 770 and
        // the footer box spans 780 to 800.
        flow.setBottom(content.bottom() - section.footerHeight - section.footerGap);
        const QRectF footerBox(content.left(), content.bottom() - section.footerHeight, content.width(),
                               section.footerHeight);
        const QList<QList<Placed>> pages = paginate(section, flow);
        for (qsizetype n = 0; n < pages.size(); ++n) {
            // The count runs across sections, so only the very first page of the document uses the
            // page already open.
            if (pageCount++ > 0)
                writer.newPage();
            painter.save();
            painter.setClipRect(QRectF(flow.topLeft() * k, flow.size() * k));
            for (const Placed& placed : pages.at(n))
                batches.add(placed.band->draws, QPointF(content.left(), placed.top));
            // Must come before restore(), or the gathered text would be drawn without the clip.
            batches.paint();
            painter.restore();
            if (section.footer) {
                painter.save();
                painter.setClipRect(QRectF(footerBox.topLeft() * k, footerBox.size() * k));
                batches.add(section.footer(int(n), footerBox.width()), footerBox.topLeft());
                batches.paint();
                painter.restore();
            }
        }
    }
    painter.end();
    return pageCount;
}
