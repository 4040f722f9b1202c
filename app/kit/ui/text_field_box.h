#pragma once

#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QWidget>

// The filled box of the kit's text fields around the label and the edit; its border shows the
// edit's focus.
class TextFieldBox final : public QWidget
{
public:
    explicit TextFieldBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    void setFocused(bool focused)
    {
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TextFieldStyle& style = themeOf(this).components.textField;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(style.fill);
        p.drawRoundedRect(box, style.radius, style.radius);
        if (m_focused) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(style.focusedBorder, style.focusedBorderWidth));
            p.drawRoundedRect(box, style.radius, style.radius);
        }
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (focusProxy())
            focusProxy()->setFocus(Qt::MouseFocusReason);
    }

private:
    bool m_focused = false;
};

