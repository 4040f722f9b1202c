#include "host/heap_prefault.h"

#include "host/huge_page_heap.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class HeapPrefault final : public QObject
{
public:
    explicit HeapPrefault(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        // Interval 0: a turn when nothing else waits.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            if (!prefaultNextHugePage())
                deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Started a turn after the first paint: start-up's own page faults come first.
        if (watched == m_window && event->type() == QEvent::Paint && !m_timer.isActive()) {
            m_window->removeEventFilter(this);
            m_timer.start();
        }
        return false;
    }

private:
    QWidget* m_window;
    QTimer m_timer;
};

} // namespace

void prefaultHeapAfterFirstFrame(QWidget* window)
{
    if (window)
        new HeapPrefault(window);
}
