#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

// Resumes after ms on the process clock, so paced playback runs on a test's manual clock.
QCoro::Task<> waitOnClock(qint64 ms);
