#pragma once

// The "Recording sync" dialog: the route's compensation by hand or measured with the latency
// probe; whatever closes it stores the value shown.
// Parts "syncDialog.<part>": value, slider, message, measure, reset, done.

#include <qcoro/qcorotask.h>

class DemoStudioState;

class SyncCalibration
{
public:
    static QCoro::Task<> calibrateSync(DemoStudioState& state);
};
