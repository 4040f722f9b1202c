#pragma once

// How one layer sits in the mix without touching its file: volume and pan from the card's sliders,
// the pan dialog, trim and fade, and timing.

#include "features/practice/projects/performance_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

class DemoStudioState;

class StudioAdjustments
{
public:
    explicit StudioAdjustments(DemoStudioState& state) : m_state(state) {}

    // A card slider moved; final: released (the store and the mixer take it only then).
    QCoro::Task<> volumeChanged(TrackPtr track, double volume, bool final);
    QCoro::Task<> panChanged(TrackPtr track, double pan, bool final);
    QCoro::Task<> panTrack(TrackPtr track);
    QCoro::Task<> trimFade(TrackPtr track);
    QCoro::Task<> adjustTiming(TrackPtr track);

    // "Centre", "Right 30%", "Left 30%".
    static QString panLabel(double pan);
    // Half the length (10,000 ms without one), clamped to 1,000..15,000.
    static qint64 trimLimit(qint64 durationMs);
    // "1.5s".
    static QString secs(double ms);
    // "On the grid", "35 ms later", "35 ms earlier".
    static QString timingHeadline(double offsetMs);

private:
    // Failures the user can cause (an unreadable store) are shown; nothing else changes.
    void reportFailure(std::exception_ptr error) const;

    DemoStudioState& m_state;
};
