/*
 * Stands in for the application library and lets a test steer and inspect it. The entry copies
 * what the host's context holds into one shared state, puts a content widget under the host's
 * window and installs an error hook. The helper functions then read or use that state. A test
 * resets first, lets the host call the entry, and only then asks for a frame or posts events,
 * since both need what the entry stored.
 */
#include "fake_app.h"

#include "main/app_entry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

#ifndef FAKE_APP_ENTRY_RESULT
#define FAKE_APP_ENTRY_RESULT 0
#endif

namespace {

const QEvent::Type kThrowEvent = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kPlainEvent = static_cast<QEvent::Type>(QEvent::User + 2);

class ThrowEvent : public QEvent
{
public:
    explicit ThrowEvent(const char* what) : QEvent(kThrowEvent), m_what(what) {}
    const QByteArray& what() const { return m_what; }

private:
    // A posted event is handled after the posting call has returned, so the event keeps its own
    // copy of the text.
    QByteArray m_what;
};

struct State {
    // The built-in result counts only until the first reset overwrites it: built with 7 and never
    // reset, the entry answers 7.
    int result = FAKE_APP_ENTRY_RESULT;
    bool frameReadyInEntry = false;
    int calls = 0;
    FakeAppCall last;
    void (*frameReady)(void*) = nullptr;
    void* host = nullptr;
    // Turns null by itself when the host's window is destroyed and takes this child with it.
    QPointer<QWidget> content;
    int handled = 0;
    QStringList errors;
};

State& state()
{
    static State s;
    return s;
}

class Content : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kThrowEvent)
            throw std::runtime_error(static_cast<ThrowEvent*>(e)->what().toStdString());
        if (e->type() == kPlainEvent) {
            ++state().handled;
            return true;
        }
        return QWidget::event(e);
    }
};

void recordError(const char* what) { state().errors.append(QString::fromUtf8(what)); }

} // namespace

void fakeAppReset(int result, bool frameReadyInEntry)
{
    state() = State{};
    state().result = result;
    state().frameReadyInEntry = frameReadyInEntry;
}

int fakeAppCallCount() { return state().calls; }
FakeAppCall fakeAppLastCall() { return state().last; }

void fakeAppFrameReady()
{
    // After a reset this does nothing until the entry has run again, because the reset clears the
    // pointer.
    if (state().frameReady)
        state().frameReady(state().host);
}

void fakeAppPostThrowingEvent(const char* what) { QCoreApplication::postEvent(state().content, new ThrowEvent(what)); }
void fakeAppPostEvent() { QCoreApplication::postEvent(state().content, new QEvent(kPlainEvent)); }
int fakeAppHandledEvents() { return state().handled; }
QStringList fakeAppReportedErrors() { return state().errors; }

extern "C" FAKE_APP_EXPORT int melvarra_app_main(const MelvarraHostContext* context)
{
    State& s = state();
    ++s.calls;
    s.last = FakeAppCall{};
    s.last.version = context->version;
    for (int i = 0; i < context->argc; ++i)
        s.last.args.emplace_back(context->argv[i]);
    s.last.dataDir = QString::fromUtf8(context->dataDir);
    s.last.contentParent = static_cast<QWidget*>(context->contentParent);
    s.last.messenger = context->messenger;
    s.frameReady = context->frameReady;
    s.host = context->host;
    s.content = new Content(s.last.contentParent);
    context->setUncaughtErrorHook(context->host, recordError);

#ifdef FAKE_APP_PRINT_CALL
    // Run as the program's library, the fake can only report through its output.
    for (const QByteArray& arg : s.last.args)
        std::printf("arg:%s\n", arg.constData());
    std::printf("data:%s\n", context->dataDir);
    std::fflush(stdout);
#endif
    // Must follow the assignments above: fakeAppFrameReady takes the callback and the host from
    // the state.
    if (s.frameReadyInEntry)
        fakeAppFrameReady();
    return s.result;
}
