#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

// The trim page's waveform: one rounded bar per precomputed peak, bars inside the selection in
// the inside colour and the others in the outside colour. It repaints only when what it draws
// changes, so dragging the range stays cheap.
class WaveformView : public QWidget
{
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);

    // The peaks are shared, not copied: a new list is a different pointer.
    void setPeaks(std::shared_ptr<const std::vector<double>> peaks);
    void setFractions(double start, double end);
    void setColours(const QColor& inside, const QColor& outside);

    // The colour bar i is drawn in, or an invalid colour when there are no peaks.
    QColor barColour(std::size_t i) const;
    int repaintsAsked() const { return m_repaintsAsked; }

    // Draws into any painter, so benchmarks and pictures can call it without a window.
    void paintBars(QPainter& painter, const QSizeF& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    void renderBars(const QSize& pixels, qreal dpr) const;

    std::shared_ptr<const std::vector<double>> m_peaks;
    double m_start = 0.0;
    double m_end = 1.0;
    QColor m_inside;
    QColor m_outside;
    int m_repaintsAsked = 0;
    // The bars drawn whole in each colour, for the peaks, colours and size they were drawn for.
    mutable QImage m_insideBars;
    mutable QImage m_outsideBars;
    mutable std::shared_ptr<const std::vector<double>> m_barsPeaks;
    mutable std::pair<QColor, QColor> m_barsColours;
};
