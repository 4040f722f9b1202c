#include "features/notes/editor/close_flush.h"

#include "features/notes/editor/note_editor_screen.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace {

constexpr int kCloseWaitMs = 5000;

class CloseFlush : public QObject
{
public:
    explicit CloseFlush(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Close || m_passing)
            return false;
        event->ignore();
        if (!m_flushing) {
            m_flushing = true;
            QCoro::Task<> flush = NoteEditorScreen::flushOpenEditors();
            QCoro::connect(std::move(flush), this, [this]() { letClose(); });
            QTimer::singleShot(kCloseWaitMs, this, [this]() { letClose(); });
        }
        return true;
    }

private:
    // Always from the event loop: a close asked inside the close being refused would be dropped.
    void letClose()
    {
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

void flushEditorsBeforeClose(QWidget* window)
{
    if (window)
        new CloseFlush(window);
}
