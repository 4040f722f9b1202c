#pragma once

// The Loop Lab's looping preview: renders the groove (SoundFont first, the built-in synthesiser
// when that answers none), loads it into the playback engine and swaps it in for the loop that
// plays. Each request takes a number; only the newest request may load or play, and every stop
// that ends the preview makes all earlier requests stale.

#include "features/tools/screens/loop_renderer.h"
#include "platform/playback/playback_engine.h"

#include <QObject>

#include <qcoro/qcorotask.h>

struct LoopLabState;

class LoopPreview final : public QObject
{
    Q_OBJECT
public:
    LoopPreview(PlaybackEngine& engine, LoopRenderer& renderer, QObject* parent = nullptr);
    // Stops the voice and releases the sound (see close).
    ~LoopPreview() override;

    bool playing() const { return m_playing; }
    bool busy() const { return m_busy; }
    int generation() const { return m_generation; }
    int loadCount() const { return m_loadCount; }

    // Starts the preview or swaps in a fresh render; stops it when nothing would sound. The state is
    // read before the call returns.
    QCoro::Task<> playOrRefresh(const LoopLabState& state);
    // Ends the preview: renders under way are dropped.
    void stop();
    // After a change: a playing preview is rendered again (not awaited).
    void tweaked(const LoopLabState& state);
    // The page goes: the voice stops and the sound is released; late renders load nothing.
    void close();

    // The built-in synthesiser's job: the chord line's one-section loop.
    static LoopPreviewJob previewJob(const LoopLabState& state);

signals:
    void changed();

private:
    void stopVoice();

    PlaybackEngine* m_engine;
    LoopRenderer* m_renderer;
    bool m_playing = false;
    bool m_busy = false;
    bool m_closed = false;
    int m_generation = 0;
    int m_loadCount = 0;
    SourceId m_source = 0;
    VoiceHandle m_voice = 0;
};
