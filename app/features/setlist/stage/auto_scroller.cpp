/*
 * Turns frame ticks into scroll offsets: while the ticker runs, each tick converts the gap between
 * two elapsed readings into pixels and jumps the position there. Whether it plays is not stored
 * here; it is the ticker's own running state, which play and pause switch. A drag notes that state
 * when it starts, so that its end knows whether to play again.
 */
#include "features/setlist/stage/auto_scroller.h"

#include "features/setlist/stage/scroll_speed.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kNudgeMs = 300;
constexpr int kToTopMs = 400;
} // namespace

AutoScroller::AutoScroller(std::unique_ptr<ScrollPosition> position, std::unique_ptr<FrameTicker> ticker,
                           double initialSpeed, QObject* parent)
    : QObject(parent), m_position(std::move(position)), m_ticker(std::move(ticker)),
      m_speed(std::isnan(initialSpeed) ? kDefaultScrollSpeed : clampScrollSpeed(initialSpeed))
{
    m_ticker->setCallback([this](qint64 elapsed) { onTick(elapsed); });
}

AutoScroller::~AutoScroller()
{
    // The callback captures this and uses m_position, so the ticker is silenced and destroyed
    // before anything else goes.
    m_ticker->stop();
    m_ticker.reset();
}

void AutoScroller::play()
{
    if (isPlaying())
        return;
    // The ticker counts from zero after each start, so the previous reading must too; a leftover
    // 5,000,000 would make the first step about -5 seconds and scroll backwards.
    m_lastTick = 0;
    m_ticker->start();
    emit changed();
}

void AutoScroller::pause()
{
    if (!isPlaying())
        return;
    m_ticker->stop();
    emit changed();
}

void AutoScroller::toggle()
{
    if (isPlaying())
        pause();
    else
        play();
}

void AutoScroller::nudge(double dy)
{
    if (!m_position->isLaidOut() || std::isnan(dy))
        return;
    // The inner max keeps clamp's bounds in order should the extent be negative.
    const double target = std::clamp(m_position->offset() + dy, 0.0, std::max(0.0, m_position->maxExtent()));
    // While playing, the next frame's jumpTo would cut an animation short, so the move is made at
    // once.
    if (isPlaying())
        m_position->jumpTo(target);
    else
        m_position->animateTo(target, kNudgeMs);
}

void AutoScroller::toTop()
{
    pause();
    if (m_position->isLaidOut())
        m_position->animateTo(0, kToTopMs);
}

void AutoScroller::setDerivedSpeed(double speed)
{
    if (std::isnan(speed))
        return;
    m_speed = clampScrollSpeed(speed);
    emit changed();
}

void AutoScroller::adjustSpeed(double delta)
{
    if (std::isnan(delta))
        return;
    m_speed = clampScrollSpeed(m_speed + delta);
    m_pinned = true;
    emit changed();
}

void AutoScroller::unpin()
{
    m_pinned = false;
    emit changed();
}

void AutoScroller::userDragStarted()
{
    // Must be read before pause() below, which changes the answer.
    m_resumeAfterDrag = isPlaying();
    if (m_resumeAfterDrag)
        pause();
}

void AutoScroller::userDragEnded()
{
    if (!m_resumeAfterDrag)
        return;
    // Cleared before playing, so a further drag end without a new start does nothing.
    m_resumeAfterDrag = false;
    play();
}

void AutoScroller::onTick(qint64 elapsedMicroseconds)
{
    const double dt = double(elapsedMicroseconds - m_lastTick) / 1e6;
    m_lastTick = elapsedMicroseconds;
    if (!m_position->isLaidOut())
        return;
    const double extent = std::max(0.0, m_position->maxExtent());
    // At 30 pixels per second a 16 ms frame moves 0.48 pixels; fractions matter, as rounding each
    // step would stall slow scrolls.
    const double target = std::clamp(m_position->offset() + dt * m_speed, 0.0, extent);
    m_position->jumpTo(target);
    // A sheet that fits its view has extent 0 and so pauses on the first tick.
    if (target >= extent)
        pause();
}
