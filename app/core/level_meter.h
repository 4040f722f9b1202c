#pragma once

// Meter position 0..1 of a linear peak level on a 60 dB scale: -60 dBFS and below are empty,
// 0 dBFS is full and -30 dBFS is half. Levels of 0.001 and below (and NaN) show empty.
double levelToMeter(double level);
