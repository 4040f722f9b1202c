#pragma once

#include <QPointer>
#include <QWidget>

class ScrollPosition;

// A 5 px bar across the top of a lyric sheet, filled in the primary colour at 55 % on a
// transparent track to the fraction scrolled. It redraws only when the fraction moved by 0.01
// or more, or reached or left the start, so a playing sheet repaints it about once per 1 %.
class ScrollProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollProgressBar(ScrollPosition& position, QWidget* parent = nullptr);

    // The fraction drawn last.
    double fraction() const { return m_fraction; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<ScrollPosition> m_position;
    double m_fraction = 0;
};
