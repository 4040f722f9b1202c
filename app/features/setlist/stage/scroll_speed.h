#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Every scroll speed of the stage (the scroller, the stage default, a song's own speed, the
// speeds derived from BPM or length) stays within these logical pixels per second.
inline constexpr double kMinScrollSpeed = 8;
inline constexpr double kMaxScrollSpeed = 140;
inline constexpr double kDefaultScrollSpeed = 30;

double clampScrollSpeed(double speed);

// 30 for no BPM or 0 or less; else BPM / 60 × 12 within the speed range (120 BPM → 24).
double speedFromBpm(std::optional<qint64> bpm);

// The speed that scrolls the whole sheet (extent pixels) in the song's length; none unless both
// are above 0.
std::optional<double> autoFitSpeed(std::optional<qint64> durationSec, double extent);

// The stage's length chip: "Auto · 3:45" or "Set length…"; pinned: "1:05 · pinned" or "Pinned".
QString lengthChipLabel(std::optional<qint64> durationSec, bool pinned);
