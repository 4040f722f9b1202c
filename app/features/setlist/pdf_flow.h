#pragma once

// A small flow layout for the setlist PDFs: content is measured in points into bands (unbreakable
// horizontal strips with space above and below), the bands of a section flow down A4 pages
// between its margins and a per-page footer, and each page is then painted. Text that does not
// fit a width is wrapped (after white space, else between characters); painting is clipped to
// the content box, so nothing lands outside it.
//
// Text is shaped once per distinct word or chord and painted from those glyphs: a page's text of
// one style goes out as one glyph run per font, so measuring and painting agree exactly and the
// repeated words of a songbook are shaped once.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPaintDevice;
class QPdfWriter;

struct PdfStyle {
    double size = 11; // points
    bool bold = false;
    QColor colour = Qt::black;
};

// One text run (baseline origin) or filled rule (top-left and size), in points relative to its
// band's top-left corner (a footer's draws are relative to the footer box).
struct PdfDraw {
    QPointF at;
    QString text;
    PdfStyle style;
    QSizeF rule;

    bool isRule() const { return !rule.isEmpty(); }
};

struct PdfBand {
    double height = 0;
    double spaceBefore = 0;
    double spaceAfter = 0;
    QList<PdfDraw> draws;
};

// A run of pages: it starts on a new page, its bands flow between the margins and above the
// footer box (footerHeight high, footerGap below the content); footer(n) gives the draws of
// the section's n-th page (from 0).
struct PdfSection {
    QMarginsF margins;
    double footerHeight = 0;
    double footerGap = 0;
    std::function<QList<PdfDraw>(int page, double width)> footer;
    QList<PdfBand> bands;
};

// A shaped text: its glyph runs (one per font; Qt falls back to other fonts for characters the
// family lacks) positioned from the baseline origin in device units, and its advance in points.
struct PdfShaped {
    QList<QGlyphRun> runs;
    double width = 0;
};

// Shapes and measures text in points for one font family on the PDF device. Regular and bold
// only: no italic face is ever asked for, so only the two registered faces end up embedded.
class PdfTypesetter
{
public:
    PdfTypesetter(QString family, QPaintDevice& device);

    QFont font(const PdfStyle& style) const;
    // Words and chords are kept after their first shaping; a longer text is shaped each time and
    // its answer holds until the next call.
    const PdfShaped& shaped(const QString& text, const PdfStyle& style) const;
    double width(const QString& text, const PdfStyle& style) const { return shaped(text, style).width; }
    double ascent(const PdfStyle& style) const;
    // Ascent plus descent.
    double lineHeight(const PdfStyle& style) const;
    // The text's lines within width (points), broken after white space and, inside a word too
    // long for a line, between characters; an empty text is one empty line.
    QStringList wrap(const QString& text, const PdfStyle& style, double width) const;
    // A word with no break opportunity cut into pieces that each fit width (at least one
    // character each).
    QStringList breakWord(const QString& word, const PdfStyle& style, double width) const;
    // The text cut with "…" to fit width; the text itself when it fits.
    QString elide(const QString& text, const PdfStyle& style, double width) const;
    // Device units per point.
    double scale() const { return m_scale; }

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        QHash<QString, PdfShaped> shapes;
    };
    Face& face(const PdfStyle& style) const;
    PdfShaped shape(const QString& text, const Face& face) const;

    QString m_family;
    QPaintDevice& m_device;
    double m_scale;
    // By size and weight; one typesetter serves one build on one thread.
    mutable QHash<QPair<double, bool>, std::shared_ptr<Face>> m_faces;
    mutable PdfShaped m_scratch;
};

// The text's words, each with the white space after it; an empty text is one empty word.
QStringList splitWords(const QString& text);

// A4 page size in points as the writer makes it.
QSizeF pdfPageSize(const QPdfWriter& writer);

// Paginates and paints the sections onto the writer (whose first page is open), each section
// from a new page. Answers the number of pages.
int paintPdfSections(QPdfWriter& writer, const PdfTypesetter& typesetter, const QList<PdfSection>& sections);
