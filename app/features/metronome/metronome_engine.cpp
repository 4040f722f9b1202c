/*
 * Owns the handles of one click pair and one loop on a playback engine it shares with others. init
 * must finish before startLoop does anything; startLoop stops the old loop, loads the new WAV as a
 * source and plays it as a voice, whose frame count loopPosition turns into time. Loop handles are
 * stored only once playing has succeeded, and stopLoop clears them before it calls the engine.
 */
#include "features/metronome/metronome_engine.h"

#include "core/screen_wake.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"

#include <QDebug>
#include <QPointer>

#include <cmath>
#include <span>

namespace {

const QString kWakeReason = QStringLiteral("audio-loop");

// The span owns nothing, so the array must outlive its use; the temporary WAVs in loadSound last
// until the loadWav call they are passed to has returned.
std::span<const std::uint8_t> bytesOf(const QByteArray& wav)
{
    return {reinterpret_cast<const std::uint8_t*>(wav.constData()), static_cast<std::size_t>(wav.size())};
}

} // namespace

MetronomeEngine::MetronomeEngine(QObject* parent)
    : MetronomeEngine(sharedAudioMixer(), parent)
{
}

MetronomeEngine::MetronomeEngine(std::shared_ptr<PlaybackEngine> engine, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
{
}

MetronomeEngine::~MetronomeEngine()
{
    // A player dropped without dispose() must not leave its loop playing or the screen awake.
    dispose();
}

QCoro::Task<> MetronomeEngine::init()
{
    QPointer<MetronomeEngine> self(this);
    // The local copy keeps the playback engine alive if this player is destroyed during the wait.
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    co_await ensurePlaybackEngine(*engine);
    if (self)
        m_ready = true;
}

void MetronomeEngine::loadSound(ClickSound sound)
{
    if (m_sound == sound && m_normal)
        return;
    const SourceId normal = m_engine->loadWav(clickSoundName(sound).toStdString() + "_n.wav", bytesOf(clickWav(sound, false)));
    SourceId accent = 0;
    try {
        accent = m_engine->loadWav(clickSoundName(sound).toStdString() + "_a.wav", bytesOf(clickWav(sound, true)));
    } catch (...) {
        // Without this the new normal click would leak. The members are still untouched here, so
        // the previous pair stays loaded and in use.
        m_engine->release(normal);
        throw;
    }
    const std::optional<SourceId> oldNormal = std::exchange(m_normal, normal);
    const std::optional<SourceId> oldAccent = std::exchange(m_accent, accent);
    m_sound = sound;
    if (oldNormal)
        m_engine->release(*oldNormal);
    if (oldAccent)
        m_engine->release(*oldAccent);
}

void MetronomeEngine::startLoop(const QByteArray& wav)
{
    if (!engineUp())
        return;
    stopLoop();
    const std::string name = "metro_loop_" + std::to_string(m_loopCounter++) + ".wav";
    const SourceId source = m_engine->loadWav(name, bytesOf(wav));
    try {
        m_loopVoice = m_engine->play(source, 1.0f, 0.0f, false, true);
    } catch (...) {
        // No member refers to the new source yet, so stopLoop could not free it later.
        m_engine->release(source);
        throw;
    }
    m_loopSource = source;
    ScreenWake::hold(kWakeReason);
    m_holdsWake = true;
}

void MetronomeEngine::stopLoop()
{
    // Clearing the flag as it is read gives back one hold at most, even when stopLoop runs again.
    if (std::exchange(m_holdsWake, false))
        ScreenWake::release(kWakeReason);
    const std::optional<VoiceHandle> voice = std::exchange(m_loopVoice, std::nullopt);
    const std::optional<SourceId> source = std::exchange(m_loopSource, std::nullopt);
    if (!engineUp())
        return;
    try {
        if (voice)
            m_engine->stop(*voice);
        if (source)
            m_engine->release(*source);
    } catch (...) {
        // The loop is forgotten either way; a source the engine could not free is its own leak.
    }
}

std::optional<std::chrono::microseconds> MetronomeEngine::loopPosition() const
{
    if (!m_loopVoice || !engineUp())
        return std::nullopt;
    try {
        const std::optional<std::int64_t> frames = m_engine->position(*m_loopVoice);
        if (!frames)
            return std::nullopt;
        // Frames are counted at the click track's rate: 22,050 frames give 500,000 microseconds.
        return std::chrono::microseconds(std::llround(static_cast<double>(*frames) * 1'000'000.0 / kClickTrackRate));
    } catch (...) {
        return std::nullopt;
    }
}

void MetronomeEngine::dispose()
{
    if (!m_ready)
        return;
    stopLoop();
    try {
        if (m_normal)
            m_engine->release(*m_normal);
        if (m_accent)
            m_engine->release(*m_accent);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[metronome] dispose error: ") + QString::fromUtf8(e.what());
        return;
    }
    m_normal.reset();
    m_accent.reset();
    m_sound.reset();
}
