#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <memory>

class FrameTicker;
class QPainter;

// Three rows of bars that drift at the beat rate between the played and the target pitch: one
// turn of the phase moves the rows by one, two and four periods; in tune they stand still.
class StrobeBandPainter
{
public:
    struct Inputs {
        double phase = 0.0;
        bool active = false;
        bool inTune = false;
        QColor accent;
        QColor inTuneColour;
        QColor outline;

        bool operator==(const Inputs&) const = default;
    };

    // The offset of a row's bars within their period d, for a phase and a row speed k.
    static double rowOffset(double phase, double period, int speed);
    static bool shouldRepaint(const Inputs& before, const Inputs& now);
    static void paint(QPainter& painter, QSizeF size, const Inputs& inputs);
};

// The band as a widget ("tunerView.strobe"): between readings it advances its phase from the
// drift rate once per displayed frame, and it re-synchronises with the engine's phase whenever a
// reading brings a new one. Its ticker runs only while the band drifts.
class StrobeBand : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        bool active = false;
        bool inTune = false;
        double phase = 0.0;     // the reading's strobe phase, 0 without a note
        double driftRate = 0.0; // radians per second
        QColor accent;
        QColor inTuneColour;
        QColor outline;

        bool operator==(const Inputs&) const = default;
    };

    static constexpr int kHeight = 58;
    static constexpr double kRadius = 12.0;

    explicit StrobeBand(std::unique_ptr<FrameTicker> ticker, QWidget* parent = nullptr);
    ~StrobeBand() override;

    // Each new reading (and each colour change).
    void setInputs(const Inputs& inputs);

    bool drifting() const;
    bool tickerRunning() const;
    // The phase the band draws: 0 in tune, else the local one.
    double drawnPhase() const;
    int paintCount() const { return m_paintCount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick(qint64 elapsedUs);
    StrobeBandPainter::Inputs painterInputs() const;
    void repaintIfNeeded(const StrobeBandPainter::Inputs& before);

    std::unique_ptr<FrameTicker> m_ticker;
    Inputs m_inputs;
    double m_phase = 0.0;
    qint64 m_lastElapsedUs = 0;
    int m_paintCount = 0;
};
