/*
 * Draws peaks as vertical bars around the middle line, coloured by whether each lies inside the
 * selected span. The setters ignore unchanged values and otherwise go through changed() to ask for
 * a repaint.
 */
#include "features/notes/recordings/waveform_view.h"

#include <QPainter>
#include <QPen>


#include <algorithm>
#include <optional>

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trimPage.waveform"));
    setFixedHeight(120);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WaveformView::changed()
{
    ++m_repaintsAsked;
    update();
}

void WaveformView::setPeaks(std::shared_ptr<const std::vector<double>> peaks)
{
    // Compares pointers, not contents: a new vector with equal peaks still repaints.
    if (peaks == m_peaks)
        return;
    m_peaks = std::move(peaks);
    changed();
}

void WaveformView::setFractions(double start, double end)
{
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    changed();
}

void WaveformView::setColours(const QColor& inside, const QColor& outside)
{
    if (inside == m_inside && outside == m_outside)
        return;
    m_inside = inside;
    m_outside = outside;
    changed();
}

QColor WaveformView::barColour(std::size_t i) const
{
    if (!m_peaks || m_peaks->empty() || i >= m_peaks->size())
        return {};
    // With four peaks the centres are 0.125, 0.375, 0.625 and 0.875, so a selection from 0.25 to
    // 0.75 holds bars 1 and 2. paintBars uses the same test, and the two must stay alike.
    const double centre = (double(i) + 0.5) / double(m_peaks->size());
    return m_start <= centre && centre <= m_end ? m_inside : m_outside;
}

void WaveformView::paintBars(QPainter& painter, const QSizeF& size) const
{
    if (!m_peaks || m_peaks->empty())
        return;
    const auto& peaks = *m_peaks;
    const double n = double(peaks.size());
    const double slot = size.width() / n;
    // A slot of 4 gives a stroke of 2.8, while a slot of 0.4 is raised to 1 so the bar stays
    // visible.
    const double stroke = std::clamp(0.7 * slot, 1.0, 3.0);
    const double mid = size.height() / 2.0;
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setWidthF(stroke);
    pen.setCapStyle(Qt::RoundCap);
    // Empty at first, which differs from both true and false, so the first bar sets the pen.
    std::optional<bool> penInside;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double x = double(i) * slot + slot / 2.0;
        // At height 120 a peak of 1 gives 108 and a silent one 1.5.
        const double h = std::clamp(0.9 * size.height() * peaks[i], 1.5, size.height());
        const double centre = (double(i) + 0.5) / n;
        const bool inside = m_start <= centre && centre <= m_end;
        // The pen changes only where the selection begins or ends.
        if (penInside != inside) {
            pen.setColor(inside ? m_inside : m_outside);
            painter.setPen(pen);
            penInside = inside;
        }
        painter.drawLine(QPointF(x, mid - h / 2.0), QPointF(x, mid + h / 2.0));
    }
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBars(painter, size());
}
