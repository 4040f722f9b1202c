#pragma once

#include "features/tuner/pitch/instruments.h"
#include "features/tuner/screens/cents_lane.h"
#include "features/tuner/screens/tuner_view_parts.h"
#include "features/tuner/tuner_engine_types.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class ElidedLabel;
class FrameTicker;
class HzReadout;
class LevelMeter;
class NoteDisplay;
class QVBoxLayout;
class QVariantAnimation;
class TunerStatusPill;
class StringPad;
class StrobeBand;
class TextLabel;

struct TunerViewInputs {
    std::optional<TunerReadingData> reading;
    bool paused = false;
    bool inputLost = false;
    QString deviceLabel;
    tuner::Tuning tuning;
    QSet<QString> tunedStrings;
    int lockedMidi = -1;
    std::optional<tuner::GuitarString> nearest;
    double a4 = 440.0;
};

// The tuner itself, shown while the page listens: the card with the status, the target, the
// note, the cents lane, the strobe band and the frequencies; the input level with the device;
// and the string pads of the tuning. It draws from its inputs and reports taps.
class TunerView final : public QScrollArea
{
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const tuner::GuitarString&)> onPlay;
        std::function<void(const tuner::GuitarString&)> onToggleLock;
        std::function<void()> onRelease;
    };

    TunerView(std::unique_ptr<FrameTicker> strobeTicker, Callbacks callbacks, QWidget* parent = nullptr);

    void setInputs(const TunerViewInputs& inputs);
    const TunerViewInputs& inputs() const { return m_inputs; }

    QWidget* card() const;
    StrobeBand* strobe() const { return m_strobe; }
    CentsLane* lane() const { return m_lane; }
    QList<StringPad*> pads() const { return m_pads; }

private:
    void rebuildPads(const tuner::Tuning& tuning);
    void moveLaneTo(double cents, bool active, const QColor& accent, const QColor& inTune);

    Callbacks m_callbacks;
    TunerViewInputs m_inputs;
    bool m_first = true;
    QString m_padsFor;

    QWidget* m_card;
    TunerStatusPill* m_status;
    LockChip* m_lock;
    NoteDisplay* m_note;
    CentsLane* m_lane;
    StrobeBand* m_strobe;
    HzReadout* m_readout;
    LevelMeter* m_level;
    ElidedLabel* m_device;
    TextLabel* m_hint;
    QWidget* m_padBox;
    QList<StringPad*> m_pads;
    TextLabel* m_chromatic;

    CentsLanePainter::Inputs m_laneInputs;
    double m_laneTarget = 0.0;
    QPointer<QVariantAnimation> m_laneAnimation;
};
