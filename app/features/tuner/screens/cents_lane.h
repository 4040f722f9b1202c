#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QPainter;

// The scale from −50 to +50 cents under the note: ticks every 5 cents, the in-tune zone and the
// needle with its glow.
class CentsLanePainter
{
public:
    struct Inputs {
        double value = 0.0; // cents, already animated by the card
        bool active = false; // the reading has a note
        QColor accent;
        QColor inTune;
        QColor muted;

        bool operator==(const Inputs&) const = default;
    };

    static constexpr double kHeight = 84.0;
    static constexpr double kEdge = 14.0;
    static constexpr double kInTuneCents = 5.0;

    // Where cents c lies on a lane of this size: ±50 sit 14 from the edges.
    static double x(QSizeF size, double cents);
    // The zone (in-tune colour at 0.32 or 0.14) holds no other input than these.
    static bool shouldRepaint(const Inputs& before, const Inputs& now);
    static void paint(QPainter& painter, QSizeF size, const Inputs& inputs);
};

// The lane as a widget of the tuner card: objectName "tunerView.lane", its cents as the property
// value; it repaints only when the painter's inputs ask for it.
class CentsLane : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value)

public:
    explicit CentsLane(QWidget* parent = nullptr);

    void setInputs(const CentsLanePainter::Inputs& inputs);
    const CentsLanePainter::Inputs& inputs() const { return m_inputs; }
    double value() const { return m_inputs.value; }
    int paintCount() const { return m_paintCount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CentsLanePainter::Inputs m_inputs;
    int m_paintCount = 0;
};
