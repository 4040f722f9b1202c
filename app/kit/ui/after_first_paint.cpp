/*
 * Runs a callback once after a widget's first paint, through a child object that filters the
 * widget's events and deletes itself.
 */
#include "kit/ui/after_first_paint.h"

#include <QEvent>
#include <QTimer>

#include <utility>

namespace {

class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> work) : QObject(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the widget has painted, so the work is queued, not
        // called here.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // A child of the widget: gone with it, the turn's call is dropped.
            QTimer::singleShot(0, this, [this]() {
                // The work may delete the widget, and this object with it. The local copy outlives
                // that, and deleteLater() comes first because this may be gone afterwards.
                std::function<void()> work = std::move(m_work);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget* widget, std::function<void()> work)
{
    if (widget && work)
        new FirstPaintWatch(widget, std::move(work));
}
