/*
 * Paints two small text displays for the lyrics: a table that compares verses line by line, and a
 * single line of statistics. Both setters return at once when nothing changed and otherwise ask
 * for a repaint. The table asks for a new layout only when its number of rows changes. Its size
 * hint and its painting both build on rowHeight(), so a change to the row spacing has to go
 * through that one method.
 */
#include "features/notes/screens/editor/verse_meter_view.h"

#include "features/notes/ui/status_colours.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>

namespace {

constexpr int kLineColumn = 48;
constexpr int kCountsColumn = 96;

// Muted leaves the switch and takes the neutral text colour at the end, as would a value outside
// the enum.
QColor toneColour(VerseMeterRow::Tone tone)
{
    switch (tone) {
    case VerseMeterRow::Tone::fits:
        return statusGreen();
    case VerseMeterRow::Tone::off:
        return statusAmber();
    case VerseMeterRow::Tone::muted:
        break;
    }
    return uiColours().onSurfaceVariant;
}

QFont smallFont() { return uiTheme().text.bodySmall.font(); }

} // namespace

VerseMeterView::VerseMeterView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("songEditor.verseMeter"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A theme can bring another font height, so the size hint has to be asked for again as well as
    // the colours.
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
    hide();
}

int VerseMeterView::rowHeight() const { return QFontMetrics(smallFont()).height() + 4; }

// One row is added for the head. With a row height of 20 and three lines, the height is 4 * 20 + 4
// = 84, where the last 4 is the gap that painting leaves above the head.
QSize VerseMeterView::sizeHint() const
{
    const int rows = m_model ? int(m_model->rows.size()) + 1 : 0;
    return {240, rows * rowHeight() + 4};
}

void VerseMeterView::setModel(std::optional<VerseMeterModel> model)
{
    if (model == m_model)
        return;
    // -1 stands for no model, which keeps it apart from a model with zero rows: that one still
    // needs the height of its head.
    const qsizetype rowsBefore = m_model ? m_model->rows.size() : -1;
    m_model = std::move(model);
    setVisible(m_model.has_value());
    if ((m_model ? m_model->rows.size() : -1) != rowsBefore)
        updateGeometry();
    update();
}

void VerseMeterView::paintEvent(QPaintEvent*)
{
    if (!m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = rowHeight();
    QFont head = uiTheme().text.labelSmall.font();
    head.setBold(true);
    p.setFont(head);
    p.setPen(uiColours().onSurfaceVariant);
    p.drawText(QRect(0, 4, width(), h), Qt::AlignLeft | Qt::AlignVCenter, m_model->head);
    p.setFont(smallFont());
    int y = 4 + h;
    for (const VerseMeterRow& row : m_model->rows) {
        const QRect band(0, y, width(), h);
        p.setPen(uiColours().onSurfaceVariant);
        // The right edge is pulled in until the rectangle is kLineColumn wide: at a width of 300
        // it moves by 252 and leaves 48.
        p.drawText(band.adjusted(0, 0, -(width() - kLineColumn), 0), Qt::AlignLeft | Qt::AlignVCenter, row.line);
        p.setPen(uiColours().onSurface);
        p.drawText(band.adjusted(kLineColumn + 12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.counts);
        const QColor colour = toneColour(row.tone);
        // 48 + 12 + 96 puts the dot at 156. It is 7 wide, and the verdict starts 13 after the
        // dot's left edge, at 169.
        const int x = kLineColumn + 12 + kCountsColumn;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(x, y + (h - 7) / 2.0, 7, 7));
        p.setPen(colour);
        p.drawText(band.adjusted(x + 13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.verdict);
        y += h;
    }
}

StatsLine::StatsLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("songEditor.lyricsStats"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

// No updateGeometry() here, because the size hint does not depend on the text. Only a change
// between empty and filled shows or hides the line.
void StatsLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setVisible(!m_text.isEmpty());
    update();
}

QSize StatsLine::sizeHint() const { return {200, QFontMetrics(smallFont()).height() + 2}; }

void StatsLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(smallFont());
    p.setPen(uiColours().onSurfaceVariant);
    // Text that is too wide loses its beginning, so the end of the line stays readable.
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter,
        p.fontMetrics().elidedText(m_text, Qt::ElideLeft, width()));
}
