/*
 * Pairs a mark kept in the preferences across runs with flags that live only as long as the
 * process, to tell an earlier run's crash from a start still under way in this one. The check has
 * to be awaited before the stream starts, because it also leaves the mark.
 */
#include "services/native_stream_scar.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"

namespace {

struct ScarState {
    bool delivered = false;
    // This run wrote "probe" itself: finding it again is no sign of an earlier crash.
    bool markWritten = false;
};

ScarState& state()
{
    static ScarState s;
    return s;
}

QCoro::Task<> removeMark(Preferences& preferences)
{
    try {
        co_await preferences.remove(QString::fromLatin1(NativeStreamScar::kKey));
    } catch (...) {
    }
}

} // namespace

QCoro::Task<bool> NativeStreamScar::forbidden(Preferences& preferences, QString tag)
{
    const QString key = QString::fromLatin1(kKey);
    try {
        const std::optional<QString> mark = preferences.getString(key);
        if (mark == QStringLiteral("off")) {
            AppLog::log(tag, QStringLiteral("native stream disabled — it crashed this device"));
            co_return true;
        }
        // Example: run 1 stores "probe" and dies; run 2 begins with both flags false, finds the
        // mark and stores "off".
        if (mark == QStringLiteral("probe") && !state().delivered && !state().markWritten) {
            co_await preferences.setString(key, QStringLiteral("off"));
            AppLog::log(tag, QStringLiteral("last session died starting the native stream — disabling it on this device "
                                            "(recording still works; the live meter goes without)"));
            co_return true;
        }
        if (!state().delivered) {
            // Set before the write suspends, so an overlapping check doesn't take this run's mark
            // for an old crash.
            state().markWritten = true;
            // Awaited: the mark must be on disk before the stream can take the process down.
            co_await preferences.setString(key, QStringLiteral("probe"));
        }
        co_return false;
    } catch (...) {
        co_return false;
    }
}

void NativeStreamScar::delivered(Preferences& preferences)
{
    if (state().delivered)
        return;
    // From here on, checks in this run leave no new mark.
    state().delivered = true;
    fireAndForget(removeMark(preferences));
}

bool NativeStreamScar::hasDelivered() { return state().delivered; }

void NativeStreamScar::resetForTest() { state() = ScarState{}; }
