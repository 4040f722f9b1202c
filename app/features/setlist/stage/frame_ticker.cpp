/*
 * Drives the callback from a repeating timer but takes the reported time from the elapsed clock
 * instead of counting timeouts, so late or dropped ones do not distort it.
 */
#include "features/setlist/stage/frame_ticker.h"

QtFrameTicker::QtFrameTicker()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_callback)
            m_callback(m_elapsed.nsecsElapsed() / 1000);
    });
}

void QtFrameTicker::setCallback(Callback callback)
{
    m_callback = std::move(callback);
}

void QtFrameTicker::start()
{
    m_elapsed.start();
    m_timer.start();
}

void QtFrameTicker::stop()
{
    m_timer.stop();
}

bool QtFrameTicker::isRunning() const
{
    return m_timer.isActive();
}
