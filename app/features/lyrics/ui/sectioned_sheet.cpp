/*
 * Stacks the widgets of a lyric text in one column and remembers which widget belongs to which
 * section. setSections throws the old column away and builds a new one, filling three lists that
 * run parallel to the sections, with nullptr where a section lacks that part. sectionTop, sheetOf
 * and pillOf only read those lists, so their answers hold until the next setSections. The pill and
 * plain text widgets work out their own sizes from the lyrics' font size and the current text
 * scale.
 */
#include "features/lyrics/ui/sectioned_sheet.h"

#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A section label: upper case, weight 800, spaced 1.2, primary on a 14 % primary tint.
class SectionPill final : public QWidget
{
public:
    // The label follows the lyrics at 0.45 of their size but stays within 11 to 22: lyrics at 18
    // give 8.1, raised to 11, and lyrics at 40 give 18.
    SectionPill(const QString& label, double fontSize, QWidget* parent)
        : QWidget(parent), m_label(label.toUpper()), m_size(std::clamp(0.45 * fontSize, 11.0, 22.0))
    {
        setObjectName(QStringLiteral("sectionedSheet.pill"));
        setAccessibleName(m_label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        followTheme(this, [this] { update(); });
    }

    const QString& label() const { return m_label; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // 12 pixels of room at each side and 4 above and below. toSize() rounds to the nearest
        // pixel and may round down, so one extra pixel keeps the text from being wider than the
        // pill.
        return QSizeF(metrics.horizontalAdvance(m_label) + 24, metrics.height() + 8).toSize() + QSize(1, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = coloursOf(this).primary;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.14));
        painter.drawRoundedRect(rect(), 20, 20);
        painter.setPen(primary);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }

private:
    // Built anew on each call so that measuring and painting both use the text scale of that
    // moment.
    QFont font() const
    {
        TextStyle style;
        style.size = m_size * textScaleFactor();
        style.weight = 800;
        style.letterSpacing = 1.2;
        return style.font();
    }

    QString m_label;
    double m_size;
};

// A section without chords: plain text at the font size, weight 600, line height 1.5.
class PlainBody final : public QWidget
{
public:
    PlainBody(const QString& text, double fontSize, Qt::Alignment align, QWidget* parent)
        : QWidget(parent), m_text(text), m_fontSize(fontSize), m_align(align)
    {
        setObjectName(QStringLiteral("sectionedSheet.text"));
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        followTheme(this, [this] { update(); });
    }

    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // Runs the same layout code as painting, only without a painter, so measured and painted
    // heights agree. Rounding up keeps a fractional last row from being cut off.
    int heightForWidth(int width) const override { return static_cast<int>(std::ceil(lay(width, nullptr))); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(coloursOf(this).onSurface);
        lay(width(), &painter);
    }

private:
    QFont font() const
    {
        TextStyle style;
        style.size = m_fontSize * textScaleFactor();
        style.weight = 600;
        return style.font();
    }

    // Lays the text out at width; paints it too when given a painter. Answers the height.
    double lay(int width, QPainter* painter) const
    {
        const QFont f = font();
        // The step from row to row, whatever the font's own line height: size 18 at scale 1 gives
        // 27.
        const double lineHeight = 1.5 * m_fontSize * textScaleFactor();
        double y = 0;
        // QTextLayout does not break lines at "\n", so each paragraph gets its own layout and y
        // carries on from one to the next.
        for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, f);
            QTextOption option(m_align);
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            bool any = false;
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                any = true;
                line.setLineWidth(std::max(1, width));
                line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
                y += lineHeight;
            }
            layout.endLayout();
            // A paragraph that yields no line still takes one row, which keeps the gap of a blank
            // line.
            if (!any)
                y += lineHeight;
            if (painter)
                layout.draw(painter, QPointF());
        }
        return y;
    }

    QString m_text;
    double m_fontSize;
    Qt::Alignment m_align;
};

} // namespace

SectionedSheet::SectionedSheet(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sectionedSheet"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void SectionedSheet::setSections(const QList<LyricSection>& sections, const Options& options, const QStringList& keys)
{
    // Deleting a layout item does not delete its widget, so both go here. For a spacing item
    // widget() is nullptr, which delete accepts. Pointers handed out earlier by sheetOf and pillOf
    // are dead after this loop.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_sectionFirst.clear();
    m_sheets.clear();
    m_pills.clear();
    m_keys = keys;
    // Only the horizontal part is passed on, as the same value places the pill in the column and
    // aligns the text.
    const Qt::Alignment align = options.align & Qt::AlignHorizontal_Mask;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const LyricSection& section = sections[i];
        QWidget* first = nullptr;
        QWidget* pill = nullptr;
        if (section.label) {
            // The gap separates a label from the section above, so the first section gets none. At
            // size 18 it is 18 pixels above the pill and 9 below it.
            if (i > 0)
                m_column->addSpacing(static_cast<int>(options.fontSize));
            pill = new SectionPill(*section.label, options.fontSize, this);
            m_column->addWidget(pill, 0, align);
            m_column->addSpacing(static_cast<int>(0.5 * options.fontSize));
            first = pill;
        }
        ChordSheet* sheet = nullptr;
        if (!section.body.isEmpty()) {
            QWidget* body = nullptr;
            if (hasChordMarkers(section.body)) {
                sheet = new ChordSheet(this);
                sheet->setFontSize(options.fontSize);
                sheet->setChordSize(options.chordSize);
                sheet->setAlign(align);
                sheet->setTranspose(options.transpose);
                sheet->setNashvilleKey(options.nashvilleKey);
                sheet->setOnChordTap(options.onChordTap);
                sheet->setText(section.body);
                body = sheet;
            } else {
                body = new PlainBody(section.body, options.fontSize, align, this);
            }
            m_column->addWidget(body);
            if (!first)
                first = body;
        }
        // Appended even when nullptr, so that index i means section i in all three lists.
        m_sectionFirst.append(first);
        m_sheets.append(sheet);
        m_pills.append(pill);
    }
}

int SectionedSheet::sectionTop(const QString& key) const
{
    // With duplicate keys the first one wins. A section with neither label nor body has no widget
    // and also answers -1.
    const qsizetype i = m_keys.indexOf(key);
    if (i < 0 || i >= m_sectionFirst.size() || !m_sectionFirst[i])
        return -1;
    // The position comes from the layout, so it is only meaningful once the column has been laid
    // out.
    return m_sectionFirst[i]->geometry().top();
}

ChordSheet* SectionedSheet::sheetOf(int section) const
{
    return section >= 0 && section < m_sheets.size() ? m_sheets[section] : nullptr;
}

QWidget* SectionedSheet::pillOf(int section) const
{
    return section >= 0 && section < m_pills.size() ? m_pills[section] : nullptr;
}
