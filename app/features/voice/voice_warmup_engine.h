#pragma once

#include "features/voice/warmup_sound.h"
#include "platform/playback/playback_engine.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class SoundFontEngine;

// The warm-ups' sounds: a piano note per MIDI number, prepared before a routine so a beat only
// starts voices of loaded sounds; one guide note and one chord at a time, and the woodblock click.
class VoiceWarmupEngine final : public WarmupSound
{
    Q_OBJECT
public:
    static constexpr double kReleaseFadeSeconds = 0.070;
    static constexpr double kReleaseStopSeconds = 0.085;

    // The shared playback engine and SoundFont engine.
    explicit VoiceWarmupEngine(QObject* parent = nullptr);
    VoiceWarmupEngine(std::shared_ptr<PlaybackEngine> engine, SoundFontEngine& soundFont, QObject* parent = nullptr);

    // Starts the playback engine once and loads the click. Throws what they throw.
    QCoro::Task<> init() override;
    // Loads, one after the other, every note that has no sound yet. Throws what loading throws.
    QCoro::Task<> preloadNotes(std::set<int> notes) override;
    // Starts the guide note before the one sounding fades, so they join without a gap.
    void playNote(int midi) override;
    // Replaces the sounding chord; notes without a sound are skipped.
    void playChord(const std::vector<int>& notes, double volume = 0.5) override;
    void click() override;
    void stopNote() override;
    void stopAll() override;
    // Frees every loaded sound.
    QCoro::Task<> dispose() override;

    bool hasNote(int midi) const { return m_notes.count(midi) != 0; }

private:
    void release(VoiceHandle voice);
    bool running() const { return m_engine && m_engine->isRunning(); }

    std::shared_ptr<PlaybackEngine> m_engine;
    SoundFontEngine& m_soundFont;
    std::optional<SourceId> m_click;
    std::map<int, SourceId> m_notes;
    std::optional<VoiceHandle> m_noteVoice;
    std::vector<VoiceHandle> m_chordVoices;
};
