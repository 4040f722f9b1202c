#pragma once

// The studio's transport: playing the whole mix from the cursor, rewind, seeking from the
// timeline, the tempo prompt and enhance on every layer.

#include <QtGlobal>

#include <qcoro/qcorotask.h>

class DemoStudioState;

class StudioPlayback
{
public:
    explicit StudioPlayback(DemoStudioState& state) : m_state(state) {}

    QCoro::Task<> togglePlayAll();
    void rewindToStart();
    void onTimelineSeek(qint64 ms);
    QCoro::Task<> editBpm();
    QCoro::Task<> enhanceAll();

private:
    DemoStudioState& m_state;
};

// "1 layer not on this device — playing without it." and the like: n, " layer", the plural, then
// the rest with "it" or "them".
QString layerCountMessage(int n, const QString& middle);
