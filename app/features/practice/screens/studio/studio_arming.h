#pragma once

// Getting a layer ready to record: the chooser of a new layer, the punch-in and its preview,
// disarming, and the recording options with the two that are stored.

#include "models/audio_attachment.h"
#include "models/performance_project.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DemoStudioState;

// What the new-layer chooser answered: exactly one is set.
struct NewLayerChoice {
    std::optional<QString> name{};
    std::optional<AudioAttachment> take{};
    // "drums", "bass" or "looplab".
    std::optional<QString> kind{};
};

class StudioArming
{
public:
    explicit StudioArming(DemoStudioState& state) : m_state(state) {}

    // The generated layers' flows ("drums", "bass"), handed in by the studio.
    std::function<QCoro::Task<>(QString)> addGenerated;

    QCoro::Task<> armNewTrack();
    QCoro::Task<std::optional<NewLayerChoice>> pickNewLayer();
    // The first free of "Guitar", "Vocals", "Second voice", "Percussion"; else "Track N+1".
    static QString suggestedName(const PerformanceProject& project);
    void cancelArm();
    QCoro::Task<> togglePunchPreview();
    QCoro::Task<> stopPunchPreview();
    void setPunchIn(qint64 ms);
    void setClickVolume(double volume);
    void setClickTrack(bool on);
    void setCountIn(bool on);
    void setCleanBleed(bool on);
    // Some layer other than the re-recorded one is not muted.
    bool hasBacking() const;

private:
    QCoro::Task<> openLoopLab();

    DemoStudioState& m_state;
};
