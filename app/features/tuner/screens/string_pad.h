#pragma once

#include "features/tuner/screens/tuner_view_parts.h"

#include <QAbstractButton>

class QPainter;

// One open string of the tuning ("stringPad.<name>"): green when in tune, primary when nearest,
// a check mark once tuned, a primary border and a lock when the engine is locked onto it. A tap
// plays its reference; a hold (the kit's press and hold) toggles the lock.
class StringPad final : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool tuned READ isTuned)
    Q_PROPERTY(bool locked READ isLocked)
    Q_PROPERTY(bool nearest READ isNearest)
    Q_PROPERTY(bool inTune READ isInTune)
public:
    struct Inputs {
        bool nearest = false;
        bool inTune = false;
        bool tuned = false;
        bool locked = false;
        QColor inTuneColour;

        bool operator==(const Inputs&) const = default;
    };

    StringPad(const QString& name, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    bool isTuned() const { return m_inputs.tuned; }
    bool isLocked() const { return m_inputs.locked; }
    bool isNearest() const { return m_inputs.nearest; }
    bool isInTune() const { return m_inputs.inTune; }
    QColor fillColour() const;
    // A green or primary tile glows; the row paints the glow under the tiles, where it has room.
    bool hasGlow() const;
    void paintGlow(QPainter& painter, const QRectF& tile) const;

    QSize sizeHint() const override;

signals:
    void longPressed();
    void glowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs m_inputs;
    ColourTween m_fill;
};
