/*
 * Loads piano notes and a click into the playback engine, then starts and fades their voices.
 * init() and preloadNotes() fill m_click and m_notes; the play methods look sounds up there and
 * skip one that is not loaded, or do nothing while the engine is not running. Handles of the guide
 * note and the chord are kept so that the next one, or a stop, can fade them through release().
 * Standard exceptions from starting or fading a voice are logged here and do not reach the caller.
 */
#include "features/voice/voice_warmup_engine.h"

#include "core/async.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/soundfont/soundfont_tones.h"
#include "core/tone/tone_synthesis.h"
#include "features/metronome/click_track.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <string>

namespace {

void debugLine(const QString& text) { qDebug().noquote() << text; }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

std::string noteName(int midi) { return "vw_piano_" + std::to_string(midi) + ".wav"; }

} // namespace

VoiceWarmupEngine::VoiceWarmupEngine(QObject* parent)
    : VoiceWarmupEngine(sharedAudioMixer(), SoundFontEngine::instance(), parent)
{
}

VoiceWarmupEngine::VoiceWarmupEngine(
    std::shared_ptr<PlaybackEngine> engine, SoundFontEngine& soundFont, QObject* parent)
    : WarmupSound(parent)
    , m_engine(std::move(engine))
    , m_soundFont(soundFont)
{
}

QCoro::Task<> VoiceWarmupEngine::init()
{
    // This object can be destroyed while the coroutine is suspended, so self is checked after each
    // co_await before a member is touched.
    QPointer<VoiceWarmupEngine> self(this);
    co_await ensurePlaybackEngine(*m_engine);
    if (!self || m_click)
        co_return;
    // The click is synthesised sample by sample: off the UI thread while the page first shows.
    auto synthesise = [] { return clickWav(ClickSound::woodblock, false); };
    const QByteArray wav = co_await runOnWorker(std::move(synthesise));
    // m_click is tested again because another init() may have loaded the click while this one
    // waited for the worker.
    if (!self || m_click)
        co_return;
    m_click = m_engine->loadWav("vw_click.wav",
        std::span(reinterpret_cast<const std::uint8_t*>(wav.constData()), std::size_t(wav.size())));
}

QCoro::Task<> VoiceWarmupEngine::preloadNotes(std::set<int> notes)
{
    QPointer<VoiceWarmupEngine> self(this);
    QFuture<bool> started = m_soundFont.ensureStarted();
    const bool soundFont = co_await started;
    if (!self)
        co_return;
    for (const int note : notes) {
        if (m_notes.count(note))
            continue;
        std::optional<std::vector<std::uint8_t>> wav;
        if (soundFont) {
            const std::vector<int> keys{note};
            QFuture<std::optional<std::vector<std::uint8_t>>> rendering = renderSfChordWav(m_soundFont, keys, 0, 0);
            wav = co_await rendering;
            if (!self)
                co_return;
        }
        // Reached when the SoundFont did not start or rendered nothing for this note. Equal
        // temperament from note 69 at 440 Hz: note 57 gives 440 * 2^(-12/12) = 220 Hz.
        if (!wav) {
            const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            const std::vector<double> samples = pianoSamples(frequency, 1.6);
            wav = encodeToneWav16(samples);
        }
        m_notes[note] = m_engine->loadWav(noteName(note), *wav);
    }
}

void VoiceWarmupEngine::playNote(int midi)
{
    const auto it = m_notes.find(midi);
    if (it == m_notes.end() || !running())
        return;
    // The old handle is held until the new voice has started. If play() throws, m_noteVoice still
    // names the old voice, which sounds on and can be faded later by stopNote().
    const std::optional<VoiceHandle> previous = m_noteVoice;
    try {
        m_noteVoice = m_engine->play(it->second, 1.0f);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[voice] play note error: ") + errorText(e));
        return;
    }
    if (previous)
        release(*previous);
}

void VoiceWarmupEngine::playChord(const std::vector<int>& notes, double volume)
{
    if (!running())
        return;
    for (const VoiceHandle voice : m_chordVoices)
        release(voice);
    m_chordVoices.clear();
    for (const int note : notes) {
        const auto it = m_notes.find(note);
        if (it == m_notes.end())
            continue;
        try {
            m_chordVoices.push_back(m_engine->play(it->second, float(volume)));
        } catch (const std::exception& e) {
            debugLine(QStringLiteral("[voice] chord note error: ") + errorText(e));
        }
    }
}

void VoiceWarmupEngine::click()
{
    if (!m_click || !running())
        return;
    try {
        m_engine->play(*m_click, 1.0f);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[voice] click error: ") + errorText(e));
    }
}

void VoiceWarmupEngine::stopNote()
{
    // The handle is forgotten even when the engine is not running, so a later playNote() does not
    // try to fade a voice from before.
    const std::optional<VoiceHandle> voice = m_noteVoice;
    m_noteVoice.reset();
    if (voice && running())
        release(*voice);
}

void VoiceWarmupEngine::stopAll()
{
    stopNote();
    if (running())
        for (const VoiceHandle voice : m_chordVoices)
            release(voice);
    m_chordVoices.clear();
}

QCoro::Task<> VoiceWarmupEngine::dispose()
{
    stopNote();
    std::vector<SourceId> sources;
    if (m_click)
        sources.push_back(*m_click);
    for (const auto& [note, source] : m_notes)
        sources.push_back(source);
    // The members are emptied before the sources are released, so playNote() and click() find
    // nothing to start afterwards, even if a release throws and ends the loop early.
    m_click.reset();
    m_notes.clear();
    m_chordVoices.clear();
    for (const SourceId source : sources) {
        try {
            m_engine->release(source);
        } catch (const std::exception& e) {
            debugLine(QStringLiteral("[voice] dispose source error: ") + errorText(e));
            break;
        }
    }
    co_return;
}

void VoiceWarmupEngine::release(VoiceHandle voice)
{
    // The stop is set 15 ms after the 70 ms fade ends, so the voice is cut at zero volume and not
    // while it is audible.
    try {
        m_engine->fadeVolume(voice, 0.0f, kReleaseFadeSeconds);
        m_engine->scheduleStop(voice, kReleaseStopSeconds);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[voice] release note error: ") + errorText(e));
    }
}
