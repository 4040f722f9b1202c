#pragma once

// The home studio of one demo, embedded in the demo's project page: the transport header, the
// speed chip, the timeline and the layer cards, the add-layer row and the export button. The page
// hands it the project and a StudioTransport, listens to the transport for its recording dock and
// asks allowLeave() from its pop guard.
// Parts "studio.<part>": tempo, export, rewind, play, enhanceAll, more, speed, missingBanner,
// intro, addLayer, import, exportDemo, layers.

#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/studio/studio_platform.h"
#include "features/practice/screens/studio/studio_adjustments.h"
#include "features/practice/screens/studio/studio_arming.h"
#include "features/practice/screens/studio/studio_effects.h"
#include "features/practice/screens/studio/studio_export.h"
#include "features/practice/screens/studio/studio_generators.h"
#include "features/practice/screens/studio/studio_layer_list.h"
#include "features/practice/screens/studio/studio_layer_operations.h"
#include "features/practice/screens/studio/studio_playback.h"
#include "features/practice/screens/studio/studio_recording_pass.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DemoStudioState;
class PracticeScope;
class QVBoxLayout;
class StudioHeader;
class StudioTransport;
class TrackTimeline;
class Chip;

class DemoStudio final : public QWidget
{
    Q_OBJECT
public:
    DemoStudio(PracticeScope& scope, ProjectPtr project, StudioTransport& transport,
        StudioPlatform platform = StudioPlatform::processWide(), QWidget* parent = nullptr);
    ~DemoStudio() override;

    // The page rebuilt with a newer object of the same demo; the studio keeps its state.
    void setProject(ProjectPtr project);
    // The page may be left: false while a take records (it is stopped and saved, with a message)
    // or is being saved.
    bool allowLeave();

    DemoStudioState& state() const { return *m_state; }
    StudioPlayback& playback() { return m_playback; }
    StudioLayerList& layerList() { return m_layerList; }
    StudioAdjustments& adjustments() { return m_adjustments; }
    StudioLayerOperations& operations() { return m_operations; }
    StudioArming& arming() { return m_arming; }
    StudioRecordingPass& pass() { return m_pass; }
    StudioExport& exporter() { return m_export; }
    StudioEffects& effects() { return m_effects; }
    StudioGenerators& generators() { return m_generators; }
    // Null until the demo has a layer.
    TrackTimeline* timeline() const { return m_timeline; }

    // The header lays itself out for the width it gets, so the studio never asks for more.
    QSize minimumSizeHint() const override;

    static constexpr int kCompactWidth = 400;
    static constexpr int kWideEnhanceWidth = 470;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void layerMenu(TrackPtr track, const QString& value);
    void rebuild();
    void afterFrame();
    void refreshSpeedChip();
    QCoro::Task<> initState();
    QCoro::Task<> refreshMissingAudio();
    void publishTransport();
    QWidget* buildMissingBanner(int missing);
    QWidget* buildIntro();
    QWidget* buildAddLayerRow();
    QWidget* buildArmedBar();

    DemoStudioState* m_state;
    StudioPlayback m_playback;
    StudioLayerList m_layerList;
    StudioAdjustments m_adjustments;
    StudioLayerOperations m_operations;
    StudioArming m_arming;
    StudioRecordingPass m_pass;
    StudioExport m_export;
    StudioEffects m_effects;
    StudioGenerators m_generators;
    StudioLayerList::Operations m_layerOperations;
    QVBoxLayout* m_column;
    StudioHeader* m_header = nullptr;
    QPointer<Chip> m_speed;
    TrackTimeline* m_timeline = nullptr;
    QWidget* m_speedSlot = nullptr;
    QList<QWidget*> m_body;
    bool m_rebuildQueued = false;
    int m_widthClass = -1;
};
