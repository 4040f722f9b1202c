#pragma once

#include "kit/theme/colour/gradient_ops.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/rounded_outline.h"

#include <QWidget>

#include <optional>

class QPainter;

// A box filled with a linear gradient, with its own radius per corner and its children clipped to
// it; optionally with a shadow such as glowShadow of the gradient's middle colour.
class GradientBox : public QWidget
{
    Q_OBJECT
public:
    explicit GradientBox(QWidget* parent = nullptr);

    void setGradient(const LinearGradient& gradient);
    const LinearGradient& gradient() const { return m_gradient; }

    void setCornerRadii(const CornerRadii& radii);
    CornerRadii cornerRadii() const { return m_outline.radii(); }

    void setShadow(std::optional<BoxShadow> shadow);

    // Fills box with gradient inside the outline of radii; nothing without colours. Any thread.
    static void paintFill(QPainter& painter, const QRectF& box, const LinearGradient& gradient, const CornerRadii& radii);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Fills box with the gradient inside the rounded outline; nothing without a gradient.
    void paintFill(QPainter& painter, const QRectF& box) const;

private:
    LinearGradient m_gradient;
    RoundedOutline m_outline;
};
