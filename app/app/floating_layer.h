#pragma once

#include "kit/ui/pass_through_layer.h"

#include <QPointer>

class QGraphicsEffect;
class QVariantAnimation;

// The layer over the whole application content that carries the floating navigation button.
// Its children are the floating widgets, placed by their owner; input reaches only them. Shown
// and hidden fade into each other over 200 ms with an ease-out curve; a hidden (or fading out)
// layer lets all input through.
class FloatingLayer final : public PassThroughLayer
{
    Q_OBJECT
public:
    static constexpr int fadeMs = 200;

    explicit FloatingLayer(QWidget* parent);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    double opacity() const { return m_opacity; }

protected:
    bool wantsToShow() const override;

private:
    void setOpacity(double opacity);

    bool m_shown = false;
    double m_opacity = 0;
    QGraphicsEffect* m_effect;
    QPointer<QVariantAnimation> m_fade;
};
