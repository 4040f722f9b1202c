#pragma once

#include <QAbstractButton>

// An on/off switch 52 × 32: a primary track with an on-primary thumb when on, a surface
// container highest track with an outline border and thumb when off. Checkable; a click or
// Space flips it and emits toggled as QAbstractButton does.
class Switch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
