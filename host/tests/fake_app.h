#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;
struct MelvarraMessenger;

// A stand-in for the application library: its entry records what the host handed it and does
// what the test asked for. Linked into the host tests, and loaded by the host from the same file.
#define FAKE_APP_EXPORT __attribute__((visibility("default")))

struct FakeAppCall {
    unsigned version = 0;
    std::vector<QByteArray> args;
    QString dataDir;
    QWidget* contentParent = nullptr;
    const MelvarraMessenger* messenger = nullptr;
};

// Forgets earlier calls; the next entry call answers result and, when asked, calls frameReady
// before it returns.
FAKE_APP_EXPORT void fakeAppReset(int result = 0, bool frameReadyInEntry = false);
FAKE_APP_EXPORT int fakeAppCallCount();
FAKE_APP_EXPORT FakeAppCall fakeAppLastCall();
// Calls the host's frameReady as the app does after its first layout.
FAKE_APP_EXPORT void fakeAppFrameReady();
// Posts an event to the app's content widget whose handler throws std::runtime_error(what).
FAKE_APP_EXPORT void fakeAppPostThrowingEvent(const char* what);
// Posts an event the content widget handles normally (counted).
FAKE_APP_EXPORT void fakeAppPostEvent();
FAKE_APP_EXPORT int fakeAppHandledEvents();
// What reached the hook the app installed through the host context.
FAKE_APP_EXPORT QStringList fakeAppReportedErrors();
