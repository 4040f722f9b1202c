#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class TextLabel;

// The blackout: black over the whole stage with the time of day (and the set time while the
// show clock runs for this set) dimmed in the middle, "tap to wake" near the bottom. A press
// anywhere wakes it. Parts: stage.blackout{, .time, .set, .hint}.
class BlackoutLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit BlackoutLayer(std::function<void()> wake, QWidget* parent = nullptr);
    // An empty set text hides that line.
    void setTexts(const QString& timeOfDay, const QString& setTime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_wake;
    TextLabel* m_time;
    TextLabel* m_set;
};

// The silent count-off: black at 55 % with the beat number in 170-px white type that pops in from
// 1.25 times its size; input passes through. Part: stage.countOff (the number as its text).
class CountOffScrim final : public QWidget
{
    Q_OBJECT
public:
    explicit CountOffScrim(QWidget* parent = nullptr);
    void setBeat(int beat);
    int beat() const { return m_beat; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_beat = 0;
    double m_scale = 1;
};

// "Tap anywhere to scroll" in a pill with a play mark; input passes through. Part: stage.tapHint.
QWidget* makeTapToScrollHint();

// The next song of the set: a skip mark, "NEXT" and the title (with its key) on two lines at
// most, on a tonal box at least 64 px high. Part: stage.next (title text: stage.next.title).
class NextSongButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit NextSongButton(const QString& title, QWidget* parent = nullptr);
    void setMaxWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* m_title;
};
