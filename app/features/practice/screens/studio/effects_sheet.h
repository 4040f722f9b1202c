#pragma once

// The hands-on effects of one layer: clean-up, reverb, tone, compression, delay and modulation on
// a working copy that "Done" answers. Parts "effectsSheet.<part>": name, reset, backToAuto,
// enhanceInfo, cleanup, reverb, reverbText, size, tone, compress, compressText, delay, delayText,
// delayTime, mod, amount, amountText, done.

#include "models/track_effects.h"

#include <QWidget>

#include <optional>

class Button;
class SegmentedControl;
class Slider;
class SwitchRow;
class TextLabel;

class EffectsSheet final : public QWidget
{
    Q_OBJECT
public:
    EffectsSheet(const QString& trackName, TrackEffects initial, std::optional<TrackEffects> enhancePreset,
        QWidget* parent = nullptr);

    const TrackEffects& effects() const { return m_fx; }
    // A new delay mix from the slider: off at 0.01 or less, else the echo time unless one is set.
    static TrackEffects withDelay(const TrackEffects& fx, double mix);

signals:
    // "Done" with the working copy, just before the sheet closes.
    void done(const TrackEffects& effects);

private:
    QWidget* amountRow(const QString& label, const QString& part, Slider*& slider, TextLabel*& text);
    void change(const TrackEffects& next);
    void sync();

    TrackEffects m_fx;
    std::optional<TrackEffects> m_preset;
    Button* m_reset = nullptr;
    Button* m_backToAuto = nullptr;
    SwitchRow* m_cleanup = nullptr;
    Slider* m_reverb = nullptr;
    TextLabel* m_reverbText = nullptr;
    QWidget* m_sizeRow = nullptr;
    SegmentedControl* m_size = nullptr;
    SegmentedControl* m_tone = nullptr;
    Slider* m_compress = nullptr;
    TextLabel* m_compressText = nullptr;
    Slider* m_delay = nullptr;
    TextLabel* m_delayText = nullptr;
    QWidget* m_delayRow = nullptr;
    SegmentedControl* m_delayTime = nullptr;
    SegmentedControl* m_mod = nullptr;
    QWidget* m_amountRow = nullptr;
    Slider* m_amount = nullptr;
    TextLabel* m_amountText = nullptr;
};
