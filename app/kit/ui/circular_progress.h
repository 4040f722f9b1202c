#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A circular progress indicator in the primary colour: an arc that grows with a value of 0 … 1,
// or a turning arc while the value is unknown (still with reduced motion).
class CircularProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(QWidget* parent = nullptr);

    // nullopt: indeterminate.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    void setDiameter(double diameter);
    void setStrokeWidth(double width);
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    std::optional<double> m_value;
    double m_diameter = 48;
    double m_stroke = 4;
    double m_phase = 0.25; // 0 … 1 through one cycle; 0.25 shows a still arc of 140°
    QPointer<QVariantAnimation> m_spin;
};
