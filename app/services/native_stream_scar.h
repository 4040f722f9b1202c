#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class Preferences;

// Guards the raw capture stream on machines where starting it killed the process: a mark is
// left before the stream first starts and removed when its first buffer arrives, so a run that
// died in between leaves "probe" behind, and the next check turns that into "off" for good.
class NativeStreamScar
{
public:
    NativeStreamScar() = delete;

    static constexpr const char* kKey = "recorder.streamScar.b57";

    // Whether the raw stream must not be started; logs under tag. Errors answer false.
    static QCoro::Task<bool> forbidden(Preferences& preferences, QString tag);
    // Called with every raw buffer: the first of the process removes the mark (in the background).
    static void delivered(Preferences& preferences);

    static bool hasDelivered();
    // Tests: a fresh process (nothing delivered, no mark written).
    static void resetForTest();
};
