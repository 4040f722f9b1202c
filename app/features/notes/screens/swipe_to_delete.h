#pragma once

#include <QWidget>

#include <functional>

// Lets a card be swiped from its end edge towards the start over a panel in the error colours.
// A swipe past a third of the width asks confirm; only a yes lets the card go (onDelete), otherwise
// it slides back. A press in the edge strip that does not move is an ordinary tap.
class SwipeToDelete final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEdge = 64;
    SwipeToDelete(QWidget* card, std::function<void()> onTap, std::function<void(std::function<void(bool)>)> confirm,
        QWidget* parent = nullptr);
    QWidget* card() const { return m_card; }
    int offset() const { return m_offset; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOffset(int offset);

    QWidget* m_card;
    std::function<void()> m_onTap;
    std::function<void(std::function<void(bool)>)> m_confirm;
    bool m_tracking = false;
    bool m_moved = false;
    int m_startX = 0;
    int m_offset = 0;
    bool m_asking = false;
};
