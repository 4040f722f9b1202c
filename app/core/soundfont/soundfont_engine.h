#pragma once

// The process's SoundFont synthesiser: one long-lived worker (SfWorker) that holds the General MIDI
// bank for the life of the process and renders note lists in arrival order. Used from the UI
// thread; answers arrive as QFutures, which callers co_await.
//
// States: not started → starting (first ensureStarted) → ready | failed. Nothing leaves ready or
// failed: a failed start is never retried, and every render then answers none at once, so callers
// fall back to the built-in synthesiser.

#include "core/soundfont/sf_note.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SfWorker;

// The SoundFont asset, relative to the asset folder.
inline constexpr char kSoundFontAsset[] = "soundfonts/TimGM6mb.sf2";

class SoundFontEngine
{
public:
    using Samples = std::vector<std::int16_t>;

    // The process-wide engine, made at first use over assetPath(kSoundFontAsset).
    static SoundFontEngine& instance();

    // An engine of its own over a SoundFont file (tests; the app uses instance()).
    explicit SoundFontEngine(QString soundFontPath);
    ~SoundFontEngine();
    SoundFontEngine(const SoundFontEngine&) = delete;
    SoundFontEngine& operator=(const SoundFontEngine&) = delete;

    // Points the engine at another file; false (and no change) once the start has begun.
    bool setSoundFontPath(const QString& path);

    // True once the bank is loaded. The first call starts the worker; every call, also during the
    // start, answers the same future. A file that cannot be read, or FluidSynth not opening, logs
    // "[soundfont] start failed: …" to the debug console; a bank FluidSynth rejects only answers
    // false. Never fails.
    QFuture<bool> ensureStarted();

    // The job's samples (44.1 kHz mono, frames + tail rounded up to a multiple of 64), or none when
    // the engine is not ready or the render failed ("[soundfont] render failed: …"). Starts the
    // engine when needed; after a failed start it answers at once without sending anything.
    QFuture<std::optional<Samples>> render(SfRenderJob job);

    // How many workers this engine has started (0 or 1).
    int workersStarted() const;

private:
    enum class State { notStarted, starting, ready, failed };

    mutable std::mutex m_mutex;
    QString m_path;
    State m_state = State::notStarted;
    QFuture<bool> m_started;
    int m_workersStarted = 0;
    std::unique_ptr<SfWorker> m_worker;
};
