#pragma once

#include "kit/ui/box_shadow.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// Paints a box shadow under a widget and outside its bounds, where the widget itself cannot
// paint: a sibling stacked just below it that follows its geometry, visibility and parent. It
// takes no input and goes when the widget goes.
class ShadowLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowLayer(QWidget* target);

    void setShadow(std::optional<BoxShadow> shadow);
    void setCornerRadii(const CornerRadii& radii);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool prepareToo = true);
    void prepare();

    QPointer<QWidget> m_target;
    std::optional<BoxShadow> m_shadow;
    CornerRadii m_radii;
};
