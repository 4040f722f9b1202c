#pragma once

// The control dock of the live practice page: the input meter, the metronome and scroll-speed
// steppers and the big record button.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

class AutoScroller;
class PracticeMetronome;
class QAbstractButton;
class TextLabel;

// The microphone's live level: width √level, red above 0.9, amber above 0.6, else green.
class LiveInputMeter final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveInputMeter(QWidget* parent = nullptr);
    // Clamped to 0..1; the bar eases to it over 60 ms.
    void setLevel(double level);
    double level() const { return m_level; }
    double shownFraction() const { return m_shown; }
    static QColor fillFor(double level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_level = 0;
    double m_shown = 0;
    QPointer<QVariantAnimation> m_animation;
};

// − bpm + with a pill that toggles the click; disabled until the metronome is ready.
class LiveMetronomeControl final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveMetronomeControl(PracticeMetronome& metronome, QWidget* parent = nullptr);
    QString accessibleLabel() const;

private:
    void refresh();
    PracticeMetronome& m_metronome;
    QAbstractButton* m_pill;
};

// − speed + in pixels per second, six at a time.
class LiveSpeedControl final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveSpeedControl(AutoScroller& scroller, QWidget* parent = nullptr);

private:
    void refresh();
    AutoScroller& m_scroller;
    TextLabel* m_speed;
};

// The large red round button; under it "record" or the running length of the take.
class LiveRecordButton final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveRecordButton(std::function<void()> action, QWidget* parent = nullptr);
    void setRecording(bool recording, std::chrono::milliseconds elapsed);

private:
    QAbstractButton* m_button;
    TextLabel* m_caption;
    bool m_recording = false;
};
