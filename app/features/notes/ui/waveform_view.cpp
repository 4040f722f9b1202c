/*
 * Draws one vertical bar per peak and colours each by whether its centre lies in the start–end
 * range. The setters drop calls that change nothing; otherwise they go through changed(), which
 * counts the request and schedules a paint. At paint time paintBars compares the cached images
 * with the current peaks, colours, size and pixel ratio, has renderBars redo them if one differs,
 * and copies up to three strips from them. Moving the range therefore costs image copies, not line
 * drawing.
 */
#include "features/notes/ui/waveform_view.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trimPage.waveform"));
    setFixedHeight(120);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WaveformView::changed()
{
    // Counts requests, not paints: Qt may merge several update() calls into one paintEvent.
    ++m_repaintsAsked;
    update();
}

void WaveformView::setPeaks(std::shared_ptr<const std::vector<double>> peaks)
{
    // Compares pointers, not contents, so an equal list in a new object still causes a redraw.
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
    // With 4 peaks the centres are 0.125, 0.375, 0.625 and 0.875, so a range of 0.25 to 0.75 takes
    // bars 1 and 2. paintBars repeats this test, and the two must stay in step.
    const double centre = (double(i) + 0.5) / double(m_peaks->size());
    return m_start <= centre && centre <= m_end ? m_inside : m_outside;
}

// Needs a non-empty m_peaks, which paintBars checks before calling.
void WaveformView::renderBars(const QSize& pixels, qreal dpr) const
{
    const auto& peaks = *m_peaks;
    const QSizeF size = QSizeF(pixels) / dpr;
    const double n = double(peaks.size());
    const double slot = size.width() / n;
    const double stroke = std::clamp(0.7 * slot, 1.0, 3.0);
    const double mid = size.height() / 2.0;
    QVector<QLineF> lines;
    lines.reserve(qsizetype(peaks.size()));
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double x = double(i) * slot + slot / 2.0;
        // At a height of 120, a peak of 0.5 gives a bar of 54. Silence still shows as a stub of
        // 1.5, and a large peak is cut to the full height.
        const double h = std::clamp(0.9 * size.height() * peaks[i], 1.5, size.height());
        lines.append(QLineF(QPointF(x, mid - h / 2.0), QPointF(x, mid + h / 2.0)));
    }
    // Stroked once; each colouring tints a copy.
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black);
        pen.setWidthF(stroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        for (const QLineF& line : lines)
            painter.drawLine(line);
    }
    for (auto [image, colour] : {std::pair{&m_insideBars, m_inside}, std::pair{&m_outsideBars, m_outside}}) {
        *image = shape.copy();
        QPainter painter(image);
        // SourceIn replaces the colour but keeps the shape's alpha, so the antialiased edges
        // survive the tinting.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), size), colour);
    }
    m_barsPeaks = m_peaks;
    m_barsColours = {m_inside, m_outside};
}

void WaveformView::paintBars(QPainter& painter, const QSizeF& size) const
{
    if (!m_peaks || m_peaks->empty())
        return;
    // The bars change only with the peaks, the colours or the size; a change of range draws the
    // two colourings of them side by side, each clipped to its bars.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (size * dpr).toSize();
    if (pixels.isEmpty())
        return;
    if (m_barsPeaks != m_peaks || m_barsColours != std::pair{m_inside, m_outside} || m_insideBars.size() != pixels
        || m_insideBars.devicePixelRatio() != dpr)
        renderBars(pixels, dpr);
    const std::size_t count = m_peaks->size();
    // Centres rise with i, so the bars inside form one unbroken run, or none when the range falls
    // between two centres.
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double centre = (double(i) + 0.5) / double(count);
        if (m_start <= centre && centre <= m_end) {
            if (!first)
                first = i;
            last = i;
        }
    }
    // Bars stand apart within their slots, so the edges between slots part the colourings cleanly.
    const double slot = size.width() / double(count);
    const int width = int(std::ceil(size.width()));
    // At 400 wide with 4 bars and a range of 0.25 to 0.75, from is 100 and to is 300. With no bar
    // inside, both equal the width and the first strip covers everything in the outside colour.
    const int from = first ? int(std::lround(double(*first) * slot)) : width;
    const int to = first ? int(std::lround(double(last + 1) * slot)) : width;
    // The target is in logical units and the source in image pixels, hence the factor dpr on the
    // source only.
    const auto blit = [&](int x0, int x1, const QImage& image) {
        if (x1 > x0)
            painter.drawImage(QRectF(x0, 0, x1 - x0, size.height()), image,
                QRectF(x0 * dpr, 0, (x1 - x0) * dpr, pixels.height()));
    };
    blit(0, from, m_outsideBars);
    blit(from, to, m_insideBars);
    blit(to, width, m_outsideBars);
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBars(painter, size());
}
