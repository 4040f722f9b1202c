#pragma once

#include "core/clock.h"
#include "features/voice/hum_tracker.h"
#include "features/voice/pitch_source.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct AppRoutes;
class Button;
class Chip;
class IconButton;
class QStackedWidget;
class Sharing;
class TextLabel;
class TonePlayer;
class ToolLookup;
class WrapLayout;

// Hum capture: listens from the moment it opens, turns a hummed melody into snapped note chips
// that play back, copy, start a song or go to the Loop Lab as chords.
// Parts: "hum.hint", "hum.key", "hum.hearKey", "hum.live", "hum.toggle", "hum.note.<i>", "hum.empty",
// "hum.holdHint", "hum.play", "hum.song", "hum.loopLab", "hum.copy", "hum.clear", "hum.denied".
class HumCaptureScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 40;

    HumCaptureScreen(const ToolLookup& tools, const AppRoutes& routes, std::shared_ptr<Sharing> sharing,
        const PitchSourceFactory& sources, std::unique_ptr<TonePlayer> tones, QWidget* parent = nullptr);
    ~HumCaptureScreen() override;

    const HumTracker& tracker() const { return m_tracker; }
    bool isPlaying() const { return m_playing; }
    bool isMicDenied() const { return m_micDenied; }

    void toggleListening();
    QCoro::Task<> playBack();
    QCoro::Task<> playKey();
    QCoro::Task<> pickKey();
    QCoro::Task<> copy();
    void clear();
    void startSong();
    void sendToLoopLab();

private:
    QCoro::Task<> begin();
    void onFramesError(const QString& error);
    void poll();
    void removeNote(std::size_t index);
    void endPlayback();
    void refresh();
    void refreshNotes();

    const AppRoutes& m_routes;
    std::shared_ptr<Sharing> m_sharing;
    std::unique_ptr<PitchSource> m_source;
    std::unique_ptr<TonePlayer> m_tones;
    HumTracker m_tracker;
    std::optional<TunerFrame> m_latestFrame;
    OneShotTimer m_poll;
    bool m_micDenied = false;
    bool m_noAudio = false;
    bool m_playing = false;
    int m_playToken = 0;
    // The notes the chips show, so a poll that changes no note rebuilds no chip.
    std::vector<HumNote> m_shownNotes;
    bool m_notesShown = false;

    QStackedWidget* m_views;
    TextLabel* m_hint;
    Chip* m_key;
    IconButton* m_hearKey;
    TextLabel* m_live;
    Button* m_toggle;
    QWidget* m_noteArea;
    WrapLayout* m_noteFlow;
    TextLabel* m_empty;
    QWidget* m_actions;
    Button* m_play;
};
