/*
 * Shows career totals as a row of equally wide cells on a rounded panel, scrolling sideways when
 * they do not fit. cellsFor() decides which figures appear, and the constructor measures them once
 * to get a common cell width. From that width and the cell count, place() sizes the row at each
 * resize and scrolls() tells whether it overflows. The totals are not kept, so new figures need a
 * new strip.
 */
#include "features/setlist/screens/career_strip.h"

#include "kit/furniture/elided_label.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Takes the style by value, so the theme's own style is not changed.
TextStyle scaled(TextStyle style)
{
    style.size *= textScaleFactor();
    return style;
}

TextStyle valueStyle()
{
    TextStyle s = uiTheme().text.titleMedium;
    s.weight = 800;
    return scaled(s);
}

TextStyle labelStyle()
{
    return scaled(uiTheme().text.labelSmall);
}

double oneLineWidth(const QString& text, const TextStyle& style)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

} // namespace

// Gigs played is always the first cell, even at zero; other cells appear only when they have
// something to tell.
QList<CareerStrip::Cell> CareerStrip::cellsFor(const GigTotals& t, bool showMoney)
{
    QList<Cell> cells{{QStringLiteral("mic"), QString::number(t.played),
        t.played == 1 ? QStringLiteral("gig played") : QStringLiteral("gigs played")}};
    if (showMoney) {
        if (t.collected > 0)
            cells.append({QStringLiteral("payments"), formatMoney(t.collected), QStringLiteral("collected")});
        if (t.owed > 0)
            cells.append({QStringLiteral("hourglass_empty"), formatMoney(t.owed), QStringLiteral("owed")});
        // Shown only when nothing is owed and the figure differs from the collected one. Collected
        // 500 with 300 this year shows both; 500 and 500 would repeat the same amount.
        if (t.owed == 0 && t.thisYear > 0 && t.thisYear != t.collected)
            cells.append({QStringLiteral("event_available"), formatMoney(t.thisYear), QStringLiteral("this year")});
    }
    if (t.secondsOnStage > 0)
        cells.append({QStringLiteral("schedule"), stageTimeText(t.secondsOnStage), QStringLiteral("on stage")});
    return cells;
}

CareerStrip::CareerStrip(const GigTotals& totals, bool showMoney, QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_row(new QWidget)
{
    setObjectName(QStringLiteral("gigsHub.career"));
    const QList<Cell> cells = cellsFor(totals, showMoney);
    m_cells = int(cells.size());
    double widest = 0;
    for (const Cell& c : cells)
        widest = std::max({widest, oneLineWidth(c.value, valueStyle()), oneLineWidth(c.label, labelStyle())});
    // Rounded up so the widest text is not cut by a fraction, plus 12 for air: 87.2 becomes 88 +
    // 12 = 100.
    m_cellWidth = int(std::ceil(widest)) + 12;

    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < m_cells; ++i) {
        const Cell& c = cells[i];
        auto* cell = new QWidget;
        cell->setMinimumWidth(m_cellWidth);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The colour is chosen by the label text, so rewording "owed" in cellsFor() must be
        // matched here.
        const QColor iconColour = c.label == QLatin1String("owed") ? QColor(0xBC, 0x93, 0x4E) : QColor(0x5B, 0x79, 0xB0);
        column->addWidget(new IconLabel(c.icon, 20, iconColour), 0, Qt::AlignHCenter);
        auto* value = new ElidedLabel(c.value, valueStyle(), uiColours().onSurface, 1);
        value->setAlignment(Qt::AlignHCenter);
        value->setObjectName(QStringLiteral("gigsHub.career.%1.value").arg(i));
        column->addWidget(value);
        auto* label = new ElidedLabel(c.label, labelStyle(), uiColours().onSurfaceVariant, 1);
        label->setAlignment(Qt::AlignHCenter);
        label->setObjectName(QStringLiteral("gigsHub.career.%1.label").arg(i));
        column->addWidget(label);
        row->addWidget(cell, 1);
    }
    // m_row has no parent until this call, which hands it to the scroll area.
    m_scroll->setWidget(m_row);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() sets the row's size itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on; otherwise the row would cover
    // the panel drawn in paintEvent().
    m_row->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 14, 8, 14);
    outer->addWidget(m_scroll);
    // Read once the cells are in the layout, so the scroll area is exactly as tall as they need.
    const int height = m_row->sizeHint().height();
    m_scroll->setFixedHeight(height);
}

// Four cells of 100 need 400; a strip 400 wide offers 400 - 8 - 8 = 384, so it scrolls.
bool CareerStrip::scrolls() const
{
    const QMargins margins = layout()->contentsMargins();
    return m_cellWidth * m_cells > width() - margins.left() - margins.right();
}

// Gives the row the larger of the free width and the cells' minimum. With 484 free, four cells of
// 100 stretch to 121 each; with 384 free the row stays 400 wide and overflows.
void CareerStrip::place()
{
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    m_row->resize(std::max(available, m_cellWidth * m_cells), m_scroll->height());
}

void CareerStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CareerStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(uiColours().outlineVariant, 0.6), 1));
    p.setBrush(uiColours().surfaceContainerLow);
    // Half a pixel inwards on each side keeps the 1-pixel outline, which is centred on the path,
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
