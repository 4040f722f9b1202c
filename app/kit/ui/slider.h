#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A horizontal slider over minimum..maximum: a track filled in the primary colour up to the
// value and a round thumb. With divisions > 0 the values snap to that many equal steps and the
// track shows a tick per step. While the thumb is dragged or moved by key, a bubble above it
// shows the value label (when one is set). Keys: arrows step by one division (a hundredth of the
// range without divisions), Page keys by a tenth, Home and End go to the ends.
class Slider : public QWidget
{
    Q_OBJECT
public:
    explicit Slider(double minimum = 0.0, double maximum = 1.0, QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // 0: continuous.
    void setDivisions(int divisions);
    int divisions() const { return m_divisions; }

    // Clamped to the range and snapped to the divisions; no signal.
    void setValue(double value);
    double value() const { return m_value; }

    // The colour of the filled track, the thumb and the bubble (the rest of the track takes it at
    // 24 %) in place of the theme's primary; an invalid colour goes back to the theme.
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }

    // The text of the bubble for a value; none by default (no bubble).
    void setValueLabel(std::function<QString(double)> label);
    QString valueLabel() const;
    bool valueLabelShown() const { return m_showLabel && bool(m_label); }

    bool isDragging() const { return m_dragging; }

    // The value a press at x (widget coordinates) chooses.
    double valueAt(double x) const;
    // Where the thumb's centre lies for a value.
    double positionOf(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag or key step begins, the value changes during it (only when it really changes), and
    // it ends: release applies what needs the final value.
    void changeStarted(double value);
    void changed(double value);
    void changeEnded(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double snapped(double value) const;
    double step() const;
    void moveTo(double value);
    double trackY() const;

    double m_min;
    double m_max;
    int m_divisions = 0;
    double m_value;
    std::function<QString(double)> m_label;
    QColor m_colour;
    bool m_dragging = false;
    bool m_showLabel = false;
};
