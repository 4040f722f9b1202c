#pragma once

#include <QWidget>

// A thin rounded bar filled in the primary colour to a value of 0 … 1 over a faint track.
class LinearProgress final : public QWidget
{
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    // Clamped to 0 … 1.
    void setValue(double value);
    double value() const { return m_value; }
    void setThickness(int thickness);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
    int m_thickness = 6;
};
