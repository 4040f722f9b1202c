#pragma once

#include <QWidget>

// Two thumbs on one track, for choosing a span inside minimum..maximum. A drag or a key asks for a
// new pair through rangeRequested; the owner decides (a minimum span, say) and answers with
// setValues, so the thumbs never show a pair the owner refused. The nearer thumb follows a press;
// Left/Right move the focused thumb by a hundredth of the bounds, Up/Down switch thumbs.
class RangeSlider : public QWidget
{
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    void setBounds(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // Clamped into the bounds and ordered.
    void setValues(double start, double end);
    double start() const { return m_start; }
    double end() const { return m_end; }

    // The x of a value's thumb centre, in widget pixels.
    double xFor(double value) const;
    // The value under widget x, clamped to the bounds.
    double valueAt(double x) const;

    QSize sizeHint() const override;

signals:
    // The pair the user asks for; the slider itself stays as it is until setValues.
    void rangeRequested(double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Thumb { none, start, end };
    void request(Thumb thumb, double value);
    double trackLeft() const;
    double trackRight() const;

    double m_min = 0.0;
    double m_max = 1.0;
    double m_start = 0.0;
    double m_end = 1.0;
    Thumb m_dragging = Thumb::none;
    Thumb m_focusThumb = Thumb::start;
};
