#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

// The entrance of a Home card: index × 70 ms after it is made (on the Clock), the card fades in
// and slides up from 5 % of its height below over 420 ms. With reduced motion it shows at once.
// It takes the card's room only while the card is not hidden.
class Rise final : public QWidget
{
    Q_OBJECT
public:
    Rise(int index, QWidget* card, QWidget* parent = nullptr);
    ~Rise() override;
    int index() const { return m_index; }
    QWidget* card() const { return m_card; }
    // The entrance has begun (or was skipped).
    bool started() const { return m_started; }
    // 0 … 1 along the eased entrance.
    double progress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void apply(double t);
    void place();

    int m_index;
    QPointer<QWidget> m_card;
    bool m_started = false;
    double m_progress = 0;
    quint64 m_timer = 0;
    QGraphicsOpacityEffect* m_fade = nullptr;
};
