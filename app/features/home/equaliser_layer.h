#pragma once

#include <QWidget>

class QVariantAnimation;

// The header's idle equaliser: white bars 11 px apart standing on the bottom edge, moving over a
// 6-s cycle quantised to 120 steps, so it repaints at most 20 times a second. It stands still
// under reduced motion and takes no input.
class EqualiserLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit EqualiserLayer(QWidget* parent = nullptr);
    // The phase 0 … 1 last painted.
    double phase() const { return m_phase; }
    void setPhase(double t);
    // Follows reduced motion: stops or starts the loop.
    void syncMotion();
    bool isRunning() const;
    // Repaints asked for since creation.
    int repaintCount() const { return m_repaints; }
    // The bars' rectangles at a size and phase: ceil(w / 11) bars.
    static QList<QRectF> bars(double width, double height, double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_loop;
    double m_phase = 0;
    int m_repaints = 0;
};
