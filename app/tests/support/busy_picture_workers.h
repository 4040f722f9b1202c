#pragma once

#include "kit/ui/made_ahead.h"

#include <QSemaphore>
#include <QThreadPool>

// Holds every picture worker until released (or destroyed), so that pictures queued meanwhile have
// not begun when their paint comes.
class BusyPictureWorkers
{
public:
    BusyPictureWorkers()
    {
        for (int i = 0; i < m_count; ++i)
            pictureWorkers().start([this] {
                m_holding.release();
                m_release.acquire();
            });
        m_holding.acquire(m_count);
    }
    ~BusyPictureWorkers()
    {
        release();
        pictureWorkers().waitForDone();
    }
    BusyPictureWorkers(const BusyPictureWorkers&) = delete;
    BusyPictureWorkers& operator=(const BusyPictureWorkers&) = delete;

    void release()
    {
        if (!m_released)
            m_release.release(m_count);
        m_released = true;
    }

private:
    const int m_count = pictureWorkers().maxThreadCount();
    QSemaphore m_holding;
    QSemaphore m_release;
    bool m_released = false;
};
