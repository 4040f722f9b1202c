#pragma once

// What the studio hands to the mixer and the offline mix engine: each layer as a mix entry with
// its effective sound, the demo length and the layers whose audio is not on this device.

#include "features/practice/jobs/mix_entry.h"
#include "models/demo_track.h"
#include "models/performance_project.h"
#include "models/track_effects.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class AudioStorage;

using StudioLayers = QList<std::shared_ptr<DemoTrack>>;

// The enhance preset of an instrument kind ("voice", "guitar", "piano", "percussion", "other").
TrackEffects enhancePresetFor(const QString& kind);
// Hand-made settings win; else the kind's preset while enhance is on; else neutral.
TrackEffects effectiveEffects(const DemoTrack& track);

// The project's bpm, 90 without one, clamped to 30..300.
int workingTempo(const PerformanceProject& project);
// The furthest layer end over every layer; trims do not shorten it.
qint64 songTotalMs(const StudioLayers& layers);
// The same over the layers that have a file.
qint64 demoLengthMs(const StudioLayers& layers);
// "id.fileName|…": changes exactly when a layer's id or file does.
QString layerSignature(const StudioLayers& layers);

struct MixEntryOptions {
    bool applySolo = true;
    QString excludeId{};
};

// layers is the list as the call started, so a pass ending meanwhile changes nothing half-way.
QCoro::Task<QList<MixEntry>> studioMixEntries(AudioStorage& storage, StudioLayers layers, QSet<QString> solo,
    MixEntryOptions options = {});
QCoro::Task<QSet<QString>> missingAudioIds(AudioStorage& storage, StudioLayers layers);
