#pragma once

#include "core/clock.h"
#include "features/voice/pitch_source.h"
#include "features/voice/vocal_range_tracker.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Button;
class LinearProgress;
class Preferences;
class QStackedWidget;
class TextLabel;
class ToolLookup;

// The vocal range finder: listens from the moment it opens, locks the lowest and then the highest
// note held steadily, names the voice type and saves the range for the warm-ups.
// Parts: "vocalRange.start", "vocalRange.title", "vocalRange.lowestLocked", "vocalRange.live",
// "vocalRange.progress", "vocalRange.hint", "vocalRange.range", "vocalRange.summary",
// "vocalRange.save", "vocalRange.again", "vocalRange.denied".
class VocalRangeScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 40;

    VocalRangeScreen(const ToolLookup& tools, Preferences& preferences, const PitchSourceFactory& sources,
        QWidget* parent = nullptr);
    ~VocalRangeScreen() override;

    const VocalRangeTracker& tracker() const { return m_tracker; }
    bool isListening() const { return m_listening; }
    bool isSaved() const { return m_saved; }

    // "Save it and warm up": stores the range, stops listening and opens the warm-ups.
    QCoro::Task<> useForWarmups();
    // "Measure again".
    void restart();

private:
    QCoro::Task<> begin();
    QCoro::Task<> listen();
    void onFramesError(const QString& error);
    void poll();
    void stopListening();
    void refresh();

    const ToolLookup& m_tools;
    Preferences& m_preferences;
    std::unique_ptr<PitchSource> m_source;
    VocalRangeTracker m_tracker;
    std::optional<TunerFrame> m_latestFrame;
    OneShotTimer m_poll;
    bool m_listening = false;
    bool m_holdsWake = false;
    bool m_saved = false;
    bool m_saving = false;
    bool m_noAudio = false;

    QStackedWidget* m_views;
    QWidget* m_denied;
    QWidget* m_intro;
    QWidget* m_listeningView;
    QWidget* m_result;
    TextLabel* m_title;
    TextLabel* m_lowestLocked;
    TextLabel* m_live;
    LinearProgress* m_progress;
    TextLabel* m_hint;
    TextLabel* m_range;
    TextLabel* m_summary;
    Button* m_save;
};
