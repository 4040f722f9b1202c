#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FrameTicker;
class QPainter;
class QVariantAnimation;

// One beat of the dots display ("beatPip.<i>"): accent pips are larger and primary, clicks
// secondary; the sounding beat lights up and grows unless it is silent.
class BeatPip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit BeatPip(QWidget* parent = nullptr);
    void setInputs(bool active, int level, bool compact);
    bool isLit() const { return m_active && m_level != 0; }
    int level() const { return m_level; }
    bool isCompact() const { return m_compact; }
    // The circle's diameter as drawn (grown when lit).
    double diameter() const;
    QSize sizeHint() const override;
    // The glow of a lit pip, painted by the row under the pips where it has room.
    void paintGlow(QPainter& painter, QPointF centre) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    int m_level = 1;
    bool m_compact = false;
};

// The flash display ("metronome.flash"): each new beat count starts a flash that fades over
// clamp(60000 / bpm, 120, 500) ms; stopped, it shows a bolt.
class FlashPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FlashPanel(QWidget* parent = nullptr);
    void setInputs(int beatCount, bool running, bool accented, bool muted, int bpm);
    static int flashMs(int bpm);
    double flashValue() const { return m_value; }
    bool showsBolt() const { return !m_running; }
    int lastFlashMs() const { return m_lastMs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_beatCount = -1;
    bool m_running = false;
    bool m_accented = false;
    bool m_muted = false;
    double m_value = 0.0;
    int m_lastMs = 0;
    QPointer<QVariantAnimation> m_animation;
};

// Draws the pendulum: an arc of 25 points, the rod, the bob with its glow near full swing, the pivot.
class PendulumPainter
{
public:
    struct Inputs {
        double angle = 0.0;
        QColor rod;
        QColor bob;
        QColor arc;
        bool operator==(const Inputs&) const = default;
    };
    static constexpr double kMaxAngle = 0.42;
    static double angleAt(double position);
    // The glow's strength: |angle| / 0.42, shown only above 0.92.
    static bool glows(double angle);
    static bool shouldRepaint(const Inputs& before, const Inputs& now) { return !(before == now); }
    static void paint(QPainter& painter, QSizeF size, const Inputs& inputs);
};

// The pendulum display ("metronome.pendulum"): while running it reads the beat clock on every
// displayed frame; stopped, it stands upright and its frame ticker rests.
class PendulumView final : public QWidget
{
    Q_OBJECT
public:
    PendulumView(std::unique_ptr<FrameTicker> ticker, QWidget* parent = nullptr);
    ~PendulumView() override;
    void setInputs(bool running, bool muted, std::function<double()> beatClock);
    double position() const { return m_position; }
    bool tickerRunning() const;
    int paintCount() const { return m_paintCount; }
    QSize sizeHint() const override { return QSize(200, 76); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    PendulumPainter::Inputs painterInputs() const;

    std::unique_ptr<FrameTicker> m_ticker;
    bool m_running = false;
    bool m_muted = false;
    std::function<double()> m_beatClock;
    double m_position = 0.5;
    int m_paintCount = 0;
};
