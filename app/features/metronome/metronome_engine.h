#pragma once

// The looping click player on the shared playback engine: it loads a sound's two clicks, plays one
// WAV (a bar loop) in an endless loop and reports where in the loop it is. While a loop plays the
// screen is kept awake under "audio-loop". Used by the fallback metronome and the practice tools,
// each with its own player. UI thread. Loading and playing are immediate calls on the engine, so
// two startLoop calls can never interleave: the latest loop is the one that plays.

#include "features/metronome/click_track.h"
#include "platform/playback/playback_engine.h"

#include <QByteArray>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class MetronomeEngine : public QObject
{
    Q_OBJECT

public:
    // On the process's shared playback engine.
    explicit MetronomeEngine(QObject* parent = nullptr);
    explicit MetronomeEngine(std::shared_ptr<PlaybackEngine> engine, QObject* parent = nullptr);
    ~MetronomeEngine() override;

    // Starts the playback engine unless it runs; its failure (PlaybackError) reaches the caller.
    QCoro::Task<> init();
    bool isReady() const { return m_ready; }

    // Loads the sound's normal and accent clicks ("woodblock_n.wav", "woodblock_a.wav"), then frees
    // the previous sound's pair; nothing when that sound is loaded. Throws PlaybackError.
    void loadSound(ClickSound sound);
    std::optional<ClickSound> loadedSound() const { return m_sound; }

    // Replaces the playing loop with `wav` from its first frame. Nothing before init or while the
    // playback engine is not running. Throws PlaybackError when the WAV does not load or play.
    void startLoop(const QByteArray& wav);
    // Never throws.
    void stopLoop();
    // How far into the loop the voice is; none without a loop, before init or on an engine error.
    std::optional<std::chrono::microseconds> loopPosition() const;

    // Stops the loop and frees the clicks; a failure ends it with a "[metronome] dispose error: "
    // line. Nothing before init.
    void dispose();

private:
    bool engineUp() const { return m_ready && m_engine->isRunning(); }

    std::shared_ptr<PlaybackEngine> m_engine;
    std::optional<SourceId> m_normal;
    std::optional<SourceId> m_accent;
    std::optional<ClickSound> m_sound;
    bool m_ready = false;
    std::optional<SourceId> m_loopSource;
    std::optional<VoiceHandle> m_loopVoice;
    // Whether this player holds "audio-loop": another player's hold is never released by this one.
    bool m_holdsWake = false;
    int m_loopCounter = 0;
};
