/*
 * Measures the time from a given start to the end of a window's first paint. The installer reads
 * the start from the environment and attaches an event filter, which on the first paint queues a
 * callback that prints the elapsed milliseconds and closes the window.
 */
#include "host/first_frame_probe.h"

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FirstFrameProbe final : public QObject
{
public:
    FirstFrameProbe(QWidget* window, qint64 startNs) : QObject(window), m_window(window), m_startNs(startNs)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            // Set before the callback is queued, so a second paint can't queue another.
            m_seen = true;
            // The paint runs after this filter returns; the next turn of the loop is its end.
            QTimer::singleShot(0, this, [this]() {
                // A start of 5000000000 and a reading of 5123400000 give 123.4.
                const double ms = double(monotonicNanoseconds() - m_startNs) / 1e6;
                std::fprintf(stderr, "first-frame %.1f\n", ms);
                std::fflush(stderr);
                if (m_window)
                    m_window->close();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    qint64 m_startNs;
    bool m_seen = false;
};

} // namespace

void installFirstFrameProbe(QWidget* window)
{
    const QByteArray value = qgetenv("MELVARRA_FIRST_FRAME_PROBE");
    if (value.isEmpty() || !window)
        return;
    bool ok = false;
    const qint64 startNs = value.toLongLong(&ok);
    // The window owns the probe as its parent; a value that isn't a whole number installs nothing.
    if (ok)
        new FirstFrameProbe(window, startNs);
}
