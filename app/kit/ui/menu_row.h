#pragma once

#include <QWidget>

// One 48-px row of a pop-up menu or a drop-down list: a state layer while hovered or focused from
// the keyboard; a click, Enter or Space chooses it and the arrow keys move on.
class MenuRow : public QWidget
{
public:
    static constexpr int kHeight = 48;

    explicit MenuRow(QWidget* parent = nullptr);

protected:
    virtual void choose() = 0;
    virtual void moveOn(bool down) = 0;

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_focusShown = false;
};
