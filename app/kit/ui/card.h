#pragma once

#include "kit/ui/surface.h"

// A card: surface container high, no elevation, corners of 24, children clipped. A clickable
// card shows hover and press feedback and emits clicked().
class Card : public Surface
{
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_clickable = false;
    bool m_hovered = false;
    bool m_focusShown = false;
    bool m_pressed = false;
};
