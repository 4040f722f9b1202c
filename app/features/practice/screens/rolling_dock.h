#pragma once

// The demo page's bottom dock while its studio records: the pulsing dot, "RECORDING",
// "RE-RECORDING" or "SAVING" with the layer's name, the running clock, the input level and "Stop".

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class Button;
class ElidedLabel;
class TextLabel;

// What the studio publishes while it records.
struct RollingDockState {
    QString layerName;
    qint64 elapsedMs = 0;
    bool rerecording = false;
    bool saving = false;
    // Absent while saving.
    std::function<void()> stop;
};

// "mm:ss" with at least two digits of minutes: 3,661 s → "61:01".
QString formatRecordingClock(qint64 elapsedMs);

// The 13-px record dot: its opacity swings 1.0 ↔ 0.35 over 900 ms each way while it records,
// steady while saving or with reduced motion.
class RecDot final : public QWidget
{
    Q_OBJECT
public:
    explicit RecDot(QWidget* parent = nullptr);
    void setSaving(bool saving);
    bool isPulsing() const { return m_pulse && m_pulse->state() == QAbstractAnimation::Running; }
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return {13, 13}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncPulse();
    bool m_saving = false;
    double m_opacity = 1.0;
    QPointer<QVariantAnimation> m_pulse;
};

class RollingDock final : public QWidget
{
    Q_OBJECT
public:
    explicit RollingDock(QWidget* parent = nullptr);
    void setState(const RollingDockState& state);
    // The latest input level, 0..1.
    void setLevel(double level);
    double meter() const { return m_meterValue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RollingDockState m_state;
    RecDot* m_dot;
    TextLabel* m_status;
    ElidedLabel* m_layer;
    TextLabel* m_clock;
    QWidget* m_meter;
    Button* m_stop;
    double m_meterValue = 0;
};
