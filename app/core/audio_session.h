#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Lets one continuous sound maker ("metronome", "tuner") own the audio at a time: a new owner
// asks the previous one to yield first. Process-wide, UI thread only.
class AudioSession
{
public:
    // Asked of the old owner when another claims the audio; its task may still be running.
    using YieldCallback = std::function<QCoro::Task<>()>;

    AudioSession() = delete;

    // Awaits the previous, different owner's yield (its errors are ignored), then records the
    // caller and its callback. A claim by the current owner only replaces the callback.
    static QCoro::Task<> claim(QString owner, YieldCallback onYield);
    // Clears the owner only when it is the one named, so a stale release cannot clear a newer owner.
    static void release(const QString& owner);

    static std::optional<QString> owner();

    static void resetForTest();
};
