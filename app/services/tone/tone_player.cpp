/*
 * Plays reference notes and chords, trying a SoundFont rendering first and a synthesised tone
 * second. A play call awaits ensure to start the engine, then obtains a source id from
 * soundFontSource or source; both look in m_cache first and store there what they load. The player
 * may be deleted while a coroutine is suspended, so a QPointer is checked after an await before
 * members are used again. dispose releases the cached sources, and releaseTonePlayer runs it
 * before the deletion.
 */
#include "services/tone/tone_player.h"

#include "core/async.h"
#include "core/clock_wait.h"
#include "core/tone/tone_synthesis.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/soundfont/soundfont_tones.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {

// A correction closer to 1 than this is not worth resampling the SoundFont note for.
constexpr double kSpeedTolerance = 0.0005;
// Limits only the strum rendered into a SoundFont chord; the synthesised fallback waits the full
// stagger.
constexpr int kMaxStrumMs = 400;

void debugLine(const QString& text) { qDebug().noquote() << text; }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

TonePlayer::TonePlayer(ToneVoice voice, QObject* parent)
    : TonePlayer(voice, sharedAudioMixer(), SoundFontEngine::instance(), parent)
{
}

TonePlayer::TonePlayer(ToneVoice voice, std::shared_ptr<PlaybackEngine> engine, SoundFontEngine& soundFont,
                       QObject* parent)
    : QObject(parent)
    , m_voice(voice)
    , m_engine(std::move(engine))
    , m_soundFont(soundFont)
{
}

QStringList TonePlayer::cachedKeys() const
{
    // QHash has no fixed order, so sorting makes the answer repeatable.
    QStringList keys = m_cache.keys();
    keys.sort();
    return keys;
}

QCoro::Task<bool> TonePlayer::ensure()
{
    QPointer<TonePlayer> self(this);
    // This copy keeps the engine alive through the await even if the player is deleted meanwhile.
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    try {
        co_await ensurePlaybackEngine(*engine);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[tone] init failed: ") + errorText(e));
        co_return false;
    }
    if (!self)
        co_return false;
    m_ready = true;
    co_return true;
}

// The parameters are taken by value so that they live in the coroutine frame across both awaits.
QCoro::Task<std::optional<SourceId>> TonePlayer::soundFontSource(QString key, std::vector<int> notes, ToneVoice voice,
                                                                  int strumMs)
{
    // A hit returns without waiting for the SoundFont engine.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return std::optional<SourceId>(it.value());
    QPointer<TonePlayer> self(this);
    QFuture<bool> started = m_soundFont.ensureStarted();
    const bool running = co_await started;
    if (!self || !running)
        co_return std::nullopt;
    QFuture<std::optional<std::vector<std::uint8_t>>> rendering =
        renderSfChordWav(m_soundFont, notes, generalMidiProgram(voice), strumMs);
    const std::optional<std::vector<std::uint8_t>> wav = co_await rendering;
    if (!self || !wav)
        co_return std::nullopt;
    try {
        const SourceId source = m_engine->loadWav(key.toStdString(), *wav);
        m_cache.insert(key, source);
        co_return std::optional<SourceId>(source);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[tone] sf load failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

void TonePlayer::start(SourceId source, std::optional<double> speed)
{
    try {
        const VoiceHandle voice = m_engine->play(source);
        // The speed belongs to a voice, not to the source, so it can only be set after play has
        // returned a handle.
        if (speed) {
            try {
                m_engine->setRelativeSpeed(voice, *speed);
            } catch (...) {
                // The note still sounds, a little off the asked frequency.
            }
        }
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[tone] play failed: ") + errorText(e));
    }
}

QCoro::Task<> TonePlayer::playFreq(double frequency)
{
    QPointer<TonePlayer> self(this);
    const bool ready = co_await ensure();
    if (!self || !ready)
        co_return;
    const int midi = freqToMidi(frequency);
    // The key names the MIDI note, not the frequency, so 440 and 442 Hz share one rendering of
    // note 69 and differ only in playing speed.
    const QString key = QStringLiteral("sf1_%1_%2").arg(toneVoiceName(m_voice)).arg(midi);
    std::vector<int> notes{midi};
    const std::optional<SourceId> note = co_await soundFontSource(key, std::move(notes), m_voice, 0);
    if (!self)
        co_return;
    if (note) {
        // The divisor is the equal-tempered pitch of the note, with note 69 at 440 Hz. For 442 Hz
        // the ratio is about 1.0045 and is applied; for 440.1 Hz it is about 1.0002 and is left
        // out.
        const double ratio = frequency / (440.0 * std::pow(2.0, (midi - 69) / 12.0));
        start(*note, std::abs(ratio - 1.0) > kSpeedTolerance ? std::optional<double>(ratio) : std::nullopt);
        co_return;
    }
    // The synthesised tone is made for the frequency itself, so it needs no speed correction.
    if (const std::optional<SourceId> tone = source(m_voice, frequency))
        start(*tone, std::nullopt);
}

QCoro::Task<> TonePlayer::playChord(std::vector<double> frequencies, std::chrono::milliseconds stagger,
                                    std::optional<ToneVoice> voice)
{
    if (frequencies.empty())
        co_return;
    QPointer<TonePlayer> self(this);
    const bool ready = co_await ensure();
    if (!self || !ready)
        co_return;
    const ToneVoice v = voice.value_or(m_voice);
    std::vector<int> notes;
    QStringList parts;
    for (const double f : frequencies) {
        notes.push_back(freqToMidi(f));
        parts.append(QString::number(notes.back()));
    }
    // The notes keep the caller's order, so 60_64_67 and 64_60_67 are separate entries. The prefix
    // differs from the sf1_ of single notes, which keeps a one-note chord apart from them.
    const QString key = QStringLiteral("sf_%1_%2").arg(toneVoiceName(v), parts.join(QLatin1Char('_')));
    // A stagger of 1000 ms becomes 400, and a negative one 0.
    const int strumMs = static_cast<int>(std::clamp<qint64>(stagger.count(), 0, kMaxStrumMs));
    const std::optional<SourceId> chord = co_await soundFontSource(key, notes, v, strumMs);
    if (!self)
        co_return;
    if (chord) {
        start(*chord, std::nullopt);
        co_return;
    }
    // The wait also follows the last tone: three tones with a 90 ms stagger start at about 0, 90
    // and 180 ms, and the call returns at about 270.
    for (const double f : frequencies) {
        if (const std::optional<SourceId> tone = source(v, f))
            start(*tone, std::nullopt);
        if (stagger.count() > 0)
            co_await ClockWait(stagger.count());
        if (!self)
            co_return;
    }
}

QCoro::Task<> TonePlayer::dispose()
{
    // Sounds are loaded only after ensure has succeeded, so a player that never became ready has
    // none to release.
    if (!m_ready)
        co_return;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
        try {
            m_engine->release(it.value());
        } catch (const std::exception& e) {
            debugLine(QStringLiteral("[tone] dispose error: ") + errorText(e));
            break;
        }
    }
    m_cache.clear();
}

std::optional<SourceId> TonePlayer::source(ToneVoice voice, double frequency)
{
    // Rounding to whole hertz makes 440.2 and 440.4 Hz share the tone rendered for whichever came
    // first.
    const QString key = QStringLiteral("tone_%1_%2.wav").arg(toneVoiceName(voice)).arg(std::llround(frequency));
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return it.value();
    const std::vector<std::uint8_t> wav = render(voice, frequency);
    // A failed load is not cached, so the next request renders and tries again.
    try {
        const SourceId id = m_engine->loadWav(key.toStdString(), wav);
        m_cache.insert(key, id);
        return id;
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[tone] load failed: ") + errorText(e));
        return std::nullopt;
    }
}

std::vector<std::uint8_t> TonePlayer::render(ToneVoice voice, double frequency)
{
    switch (voice) {
    case ToneVoice::piano:
        return pianoWav(frequency, 1.4);
    case ToneVoice::ukulele:
        return ukuleleWav(frequency);
    case ToneVoice::mandolin:
        return mandolinWav(frequency);
    case ToneVoice::banjo:
        return banjoWav(frequency);
    case ToneVoice::guitar:
        // Guitar leaves the switch for the return below, which also covers a value outside the
        // enum.
        break;
    }
    return guitarWav(frequency);
}

namespace {
// The parameter owns the player, so the coroutine frame keeps it alive until dispose has finished
// and then deletes it.
QCoro::Task<> disposeAndDelete(std::unique_ptr<TonePlayer> player)
{
    co_await player->dispose();
}
} // namespace

void releaseTonePlayer(std::unique_ptr<TonePlayer> player)
{
    if (player)
        fireAndForget(disposeAndDelete(std::move(player)));
}
