#pragma once
// The metronome engine for when the native library cannot be loaded: it renders one whole cycle of
// bars (the gap trainer's sounding and silent bars, or a single bar) into a WAV on a background
// worker and loops it with its own click player. Tempo changes and the tempo trainer re-render the
// loop; positions come from the loop's play position, polled every 33 ms. It offers none of the
// optional controls (all capabilities false) and plays on the playback engine's output. Its timers
// run on the process Clock.

#include "features/metronome/metronome_audio_engine.h"
#include "features/metronome/metronome_engine.h"

#include "core/clock.h"

#include <memory>

class PlaybackEngine;

class FallbackMetronomeEngine final : public MetronomeAudioEngine
{
    Q_OBJECT

public:
    static constexpr qint64 kPollMs = 33;
    // Changes within this long re-render once.
    static constexpr qint64 kRenderDelayMs = 170;

    // On the process's shared playback engine.
    explicit FallbackMetronomeEngine(QObject* parent = nullptr);
    explicit FallbackMetronomeEngine(std::shared_ptr<PlaybackEngine> playback, QObject* parent = nullptr);
    ~FallbackMetronomeEngine() override;

    // The longest loop the page's own controls make (12/4 at 10 BPM, 16 + 8 gap bars): presets
    // can ask for far longer cycles, which would take gigabytes as one WAV.
    static constexpr qint64 kMaxLoopFrames = 76'204'800;
    struct GapCycle {
        int play = 1;
        int mute = 0;
        bool operator==(const GapCycle&) const = default;
    };
    // The sounding and silent bars the loop holds at a whole-number tempo: the configuration's,
    // shortened in proportion (at least one sounding bar; no silent bar left means no gap) when
    // the cycle would exceed kMaxLoopFrames.
    static GapCycle boundedGap(const MetronomeEngineConfig& config, int bpm);

    MetronomeCapabilities capabilities() const override { return {}; }
    // The output id is ignored. Fails when the playback engine does not start or a sound does not
    // load; the engine is then stopped.
    QCoro::Task<void> start(MetronomeEngineConfig config, std::optional<QString> outputId = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setTempo(double bpm) override;
    QCoro::Task<void> updateConfig(MetronomeEngineConfig config) override;
    QCoro::Task<void> selectOutputDevice(std::optional<QString> outputId) override;
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override;
    QCoro::Task<void> dispose() override;

private:
    int loopTempo() const;
    // Renders the cycle at the current tempo and starts it; a render overtaken by a newer render,
    // a stop or dispose starts nothing.
    QCoro::Task<> renderLoop();
    // renderLoop for timers, which nobody awaits: a loop that fails to load leaves the old one.
    QCoro::Task<> renderQuietly();
    void scheduleRender();
    void armLadder();
    void startPolling();
    void poll();
    void cancelTimers();

    MetronomeEngine m_player;
    bool m_playerReady = false;
    MetronomeEngineConfig m_config;
    bool m_running = false;
    bool m_disposed = false;
    double m_tempo = 100.0;
    OneShotTimer m_pollTimer;
    OneShotTimer m_renderTimer;
    OneShotTimer m_ladderTimer;
    // Bumped by every start, stop and dispose: a start that resumes under another epoch gives up.
    quint64 m_epoch = 0;
    // Bumped by every render, stop and dispose: only the render holding the latest ticket plays.
    quint64 m_renderTicket = 0;
};
