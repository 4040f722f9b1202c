/*
 * Delays a window's close while registered asynchronous work runs. Owners add work to one
 * process-wide list; an event filter on the window refuses the close, runs the entries one after
 * another, and asks for the close again when the run ends or the time limit passes, whichever
 * comes first.
 */
#include "kit/furniture/close_flush.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kCloseWaitMs = 5000;

struct Registered {
    QPointer<QObject> owner;
    CloseFlushWork work;
};

QList<Registered>& registry()
{
    static QList<Registered> entries;
    return entries;
}

// In order of registration; work whose owner went while an earlier one ran is skipped.
QCoro::Task<> runAll()
{
    registry().removeIf([](const Registered& entry) { return !entry.owner; });
    // A copy, since addCloseFlush may change the registry while this coroutine is suspended. It
    // also keeps each callable and its captures alive until the task made from it has finished.
    const QList<Registered> entries = registry();
    for (const Registered& entry : entries) {
        if (!entry.owner)
            continue;
        QCoro::Task<> work = entry.work();
        co_await std::move(work);
    }
}

class CloseHold : public QObject
{
public:
    explicit CloseHold(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Close || m_passing)
            return false;
        // Every close before letClose() is refused, but only the first starts a run.
        event->ignore();
        if (!m_flushing) {
            m_flushing = true;
            QCoro::Task<> flush = runAll();
            QCoro::connect(std::move(flush), this, [this]() { letClose(); });
            QTimer::singleShot(kCloseWaitMs, this, [this]() { letClose(); });
        }
        return true;
    }

private:
    // Always from the event loop: a close asked inside the close being refused would be dropped.
    void letClose()
    {
        // The finished run and the timer both end here; the later one finds the flag set and does
        // nothing.
        if (m_passing)
            return;
        m_passing = true;
        QMetaObject::invokeMethod(this, [this]() {
            if (m_window)
                m_window->close();
        }, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_window;
    bool m_flushing = false;
    bool m_passing = false;
};

} // namespace

void addCloseFlush(QObject* owner, CloseFlushWork work)
{
    if (!owner || !work)
        return;
    registry().removeIf([](const Registered& entry) { return !entry.owner; });
    registry().append(Registered{owner, std::move(work)});
}

void holdCloseForFlushes(QWidget* window)
{
    static constexpr char kHeld[] = "melvarra.closeHeld";
    if (!window || window->property(kHeld).toBool())
        return;
    window->setProperty(kHeld, true);
    new CloseHold(window);
}
