#pragma once

#include <QStringList>

class AudioStorage;
class PerformanceController;

// demo_tool play <id> [--seconds S] [--rate 0.75|0.5] [--loop A B] [--click BPM]: loads the demos,
// plays the project's stored layers (volume, pan, mute, trims, fades, effects) through a demo mixer
// on the real output, prints "stems" or "mixdown", the unplayable count and the playhead every
// 500 ms, and stops after S seconds (10 by default) or at the song's end. Loop ends are in ms.
// Answers the exit code (0 played, 1 failed, 2 wrong use).
int runPlayCommand(PerformanceController& controller, AudioStorage& storage, const QStringList& args);
