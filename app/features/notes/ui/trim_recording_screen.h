#pragma once

#include "models/audio_attachment.h"

#include <QWidget>

#include <memory>

class AudioStorage;
class Button;
class CircularProgress;
class MediaPlayer;
class QStackedLayout;
class RangeSlider;
class TextLabel;
class TrimRecordingState;
class WaveformView;

// The trim page of one WAV recording: the waveform, a two-thumb range, nudges of 0.1 s, a preview
// and "Save copy". Its route closes with {durationMs, fileName} of the new copy, or nothing; the
// caller attaches the copy. The source file is never changed.
class TrimRecordingScreen : public QWidget
{
    Q_OBJECT
public:
    TrimRecordingScreen(AudioAttachment attachment, AudioStorage& storage, std::unique_ptr<MediaPlayer> player,
        QWidget* parent = nullptr);
    ~TrimRecordingScreen() override;

    TrimRecordingState& state() const { return *m_state; }
    WaveformView* waveform() const { return m_waveform; }
    RangeSlider* slider() const { return m_slider; }

private:
    void rebuild();
    void onSaveFailed(const QString& message);

    std::unique_ptr<TrimRecordingState> m_state;
    std::shared_ptr<const std::vector<double>> m_peaks;
    QStackedLayout* m_stack;
    Button* m_save;
    CircularProgress* m_saving;
    TextLabel* m_label;
    WaveformView* m_waveform;
    RangeSlider* m_slider;
    TextLabel* m_startText;
    TextLabel* m_lengthText;
    TextLabel* m_endText;
    Button* m_preview;
};
