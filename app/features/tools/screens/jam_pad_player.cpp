/*
 * Keeps a rendered loop in step with the settings while playing. toggle() starts the engine and
 * then calls restart(), which renders, hands the sound to the engine and starts the playhead.
 * Rendering suspends, so m_generation marks which request is current: a later restart or a stop
 * raises it, and older results are discarded.
 */
#include "features/tools/screens/jam_pad_player.h"

#include "features/metronome/metronome_engine.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

JamPadPlayer::JamPadPlayer(std::unique_ptr<MetronomeEngine> engine, std::unique_ptr<JamLoopRenderer> renderer,
    QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_renderer(std::move(renderer))
{
}

JamPadPlayer::~JamPadPlayer()
{
    m_playhead.cancel();
    ++m_generation;
    if (m_engine)
        m_engine->dispose();
}

JamLoopPlan JamPadPlayer::loopSpec() const { return jamLoopPlan(key, chordSlots, bpm, beats, barsPerChord, strum); }

QCoro::Task<> JamPadPlayer::restart()
{
    if (!m_playing)
        co_return;
    const int g = ++m_generation;
    m_preparing = true;
    emit changed();
    // The settings are copied before suspending, so edits made during the render do not mix into
    // it.
    const JamLoopPlan recipe = loopSpec();
    QPointer<JamPadPlayer> self(this);
    JamLoopRenderer* renderer = m_renderer.get();
    QCoro::Task<std::optional<QByteArray>> sf = renderer->soundFont(recipe);
    std::optional<QByteArray> wav = co_await std::move(sf);
    // The renderer belongs to this object, so the raw pointer may be used again only after this
    // check.
    if (!self)
        co_return;
    if (!wav) {
        QFuture<QByteArray> builtIn = renderer->builtIn(recipe);
        wav = co_await builtIn;
    }
    // A newer request, or a stop, owns the loop now.
    if (!self || m_generation != g || !m_playing)
        co_return;
    m_engine->startLoop(*wav);
    m_preparing = false;
    emit changed();
    startPlayhead();
}

QCoro::Task<> JamPadPlayer::toggle()
{
    if (m_playing) {
        m_playing = false;
        m_preparing = false;
        // Makes a render still under way drop its result instead of starting the loop after the
        // stop.
        ++m_generation;
        stopPlayhead();
        m_engine->stopLoop();
        emit changed();
        co_return;
    }
    // Set before init() is awaited, so a second toggle in the meantime counts as a stop and
    // restart() then returns at once.
    m_playing = true;
    emit changed();
    QPointer<JamPadPlayer> self(this);
    QCoro::Task<> init = m_engine->init();
    co_await std::move(init);
    if (!self)
        co_return;
    QCoro::Task<> starting = restart();
    co_await std::move(starting);
}

void JamPadPlayer::startPlayhead()
{
    m_playheadOn = true;
    m_playhead.start(80, [this] { tick(); });
}

void JamPadPlayer::stopPlayhead()
{
    m_playheadOn = false;
    m_playhead.cancel();
    if (m_playheadSlot != -1) {
        m_playheadSlot = -1;
        emit changed();
    }
}

void JamPadPlayer::tick()
{
    if (!m_playheadOn)
        return;
    // The timer fires once, so it is rearmed before the early returns below; otherwise one missing
    // position would end the polling.
    m_playhead.start(80, [this] { tick(); });
    const auto position = m_engine->loopPosition();
    if (!position || chordSlots.isEmpty())
        return;
    const int index = jamPlayheadSlot(position->count() / 1000, bpm, beats, barsPerChord, int(chordSlots.size()));
    // Polls every 80 ms but signals only when the slot changes.
    if (index != m_playheadSlot) {
        m_playheadSlot = index;
        emit changed();
    }
}
