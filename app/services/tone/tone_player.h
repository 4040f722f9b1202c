#pragma once

// Reference notes and chords for the musicianship tools. A note or chord is rendered once through
// the SoundFont engine in the player's instrument voice, loaded into the playback engine and kept
// in the player's cache; when the SoundFont cannot serve it, the synthesised tones play instead.
// Nothing throws to the caller: failures become "[tone] …" lines on the debug console. UI thread.

#include "platform/playback/playback_engine.h"
#include "services/tone/tone_voice.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class SoundFontEngine;

class TonePlayer : public QObject
{
    Q_OBJECT
public:
    // The shared playback engine and the process's SoundFont engine. Staggers run on the
    // process clock (Clock::instance()).
    explicit TonePlayer(ToneVoice voice = ToneVoice::guitar, QObject* parent = nullptr);
    TonePlayer(ToneVoice voice, std::shared_ptr<PlaybackEngine> engine, SoundFontEngine& soundFont,
               QObject* parent = nullptr);

    ToneVoice voice() const { return m_voice; }
    // The playback engine was started for this player.
    bool isReady() const { return m_ready; }
    // The keys of the loaded sounds ("sf1_guitar_57", "sf_piano_60_64_67", "tone_guitar_440.wav").
    QStringList cachedKeys() const;

    // One note in the player's voice: the SoundFont note nearest the frequency, sped up or slowed
    // down to it when it is more than 0.0005 off; else the synthesised tone.
    QCoro::Task<> playFreq(double frequency);
    // One strummed chord: the SoundFont chord with the stagger (clamped to 0..400 ms) as its strum;
    // else the synthesised tones one stagger apart, returning one stagger after the last.
    QCoro::Task<> playChord(std::vector<double> frequencies,
                            std::chrono::milliseconds stagger = std::chrono::milliseconds(90),
                            std::optional<ToneVoice> voice = std::nullopt);
    // Frees the cached sounds when the player had started; the first failure ends the loop.
    QCoro::Task<> dispose();

private:
    QCoro::Task<bool> ensure();
    // The cached or newly made synthesised tone, or none when it does not load.
    std::optional<SourceId> source(ToneVoice voice, double frequency);
    // Renders and loads a SoundFont sound under `key` unless cached; answers the source or none.
    QCoro::Task<std::optional<SourceId>> soundFontSource(QString key, std::vector<int> notes, ToneVoice voice,
                                                          int strumMs);
    void start(SourceId source, std::optional<double> speed);
    // The synthesised fallback of a voice: guitarWav, pianoWav of 1.4 s, ukuleleWav, mandolinWav
    // or banjoWav.
    static std::vector<std::uint8_t> render(ToneVoice voice, double frequency);

    ToneVoice m_voice;
    std::shared_ptr<PlaybackEngine> m_engine;
    SoundFontEngine& m_soundFont;
    bool m_ready = false;
    QHash<QString, SourceId> m_cache;
};

// Disposes of a player that its owner is leaving: its sounds are freed, then it is deleted.
void releaseTonePlayer(std::unique_ptr<TonePlayer> player);
