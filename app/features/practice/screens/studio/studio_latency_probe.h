#pragma once

// Measures the round trip from the speakers to the microphone with six beeps: on the native take
// device when it is there, else with a media player and the studio's recorder tied together by
// playback anchors. Its two temporary files are deleted whatever the outcome.

#include "features/practice/dsp/latency_probe.h"

#include <qcoro/qcorotask.h>

#include <optional>

class DemoStudioState;

class StudioLatencyProbe
{
public:
    static constexpr qint64 kListenMs = 5300;
    // How long the fallback waits for a playback engine that opens its stream on play to start.
    static constexpr qint64 kPlaybackStartMs = 3000;

    // Sets the state's probe failure; none when nothing was measured.
    static QCoro::Task<std::optional<ProbeResult>> run(DemoStudioState& state);

private:
    static QCoro::Task<std::optional<ProbeResult>> native(DemoStudioState& state, QString probePath, QString capturePath);
    static QCoro::Task<std::optional<ProbeResult>> fallback(DemoStudioState& state, QString probePath, QString capturePath);
};
