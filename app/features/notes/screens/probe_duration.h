#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class AudioStorage;

// The length of a stored recording in ms, 0 when it cannot be found out: a fresh media player
// is asked up to 10 times, 120 ms apart on the Clock, and disposed in every case.
QCoro::Task<qint64> probeDurationMs(AudioStorage& storage, QString fileName);
