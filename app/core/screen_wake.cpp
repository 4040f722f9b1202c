/*
 * Counts holds per reason in one process-wide state and switches the facility only when the
 * reasons go from none to some or back. hold() and release() change the counts, then sync()
 * compares them with the flag. Two holds of "recording" and one of "stage" switch it on once, and
 * off at the third release.
 */
#include "core/screen_wake.h"

#include <QMap>

namespace {

struct WakeState {
    QMap<QString, int> reasons;
    bool on = false;
    std::shared_ptr<KeepAwakeFacility> facility;
};

WakeState& state()
{
    static WakeState s;
    return s;
}

} // namespace

void ScreenWake::hold(const QString& reason)
{
    ++state().reasons[reason];
    sync();
}

void ScreenWake::release(const QString& reason)
{
    auto it = state().reasons.find(reason);
    if (it == state().reasons.end())
        return;
    // The entry goes with its last hold, because sync() judges by whether the map is empty.
    if (--it.value() <= 0)
        state().reasons.erase(it);
    sync();
}

int ScreenWake::holds(const QString& reason) { return state().reasons.value(reason, 0); }

bool ScreenWake::isOn() { return state().on; }

void ScreenWake::setFacility(std::shared_ptr<KeepAwakeFacility> facility) { state().facility = std::move(facility); }

void ScreenWake::resetForTest() { state() = WakeState{}; }

void ScreenWake::sync()
{
    WakeState& s = state();
    const bool held = !s.reasons.isEmpty();
    if (held == s.on)
        return;
    s.on = held;
    if (!s.facility)
        return;
    try {
        s.facility->setKeepAwake(held);
    } catch (...) {
        // The flag keeps the new value: a later change tries the facility again.
    }
}
