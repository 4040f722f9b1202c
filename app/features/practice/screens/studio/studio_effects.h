#pragma once

// Enhance on one layer and its effects sheet.

#include "features/practice/projects/performance_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

class DemoStudioState;

class StudioEffects
{
public:
    explicit StudioEffects(DemoStudioState& state) : m_state(state) {}

    QCoro::Task<> openEffects(TrackPtr track);
    QCoro::Task<> toggleEnhance(TrackPtr track);

    // What enhance brings to a kind, for its message.
    static QString blurb(const QString& kind);

private:
    DemoStudioState& m_state;
};
