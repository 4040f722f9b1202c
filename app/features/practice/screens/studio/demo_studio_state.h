#pragma once

// The one state every studio operation works on: the project shown, the studio's own recorder and
// mixer, and the flags of arming, a recording pass, sync and export. The view rebuilds on
// changed(); operations that waited ask stillShown() before they touch anything.

#include "core/clock.h"
#include "features/practice/jobs/mix_entry.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/studio/studio_mix.h"
#include "features/practice/screens/studio/studio_platform.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class AudioRecorderService;
class DemoMixer;
class NativeTakeEngine;
class PracticeScope;
class StudioTransport;

// A pause on the studio's clock (tests move it by hand).
QCoro::Task<> studioPause(Clock& clock, qint64 ms);

// Why the last latency probe found nothing.
enum class ProbeFailure { noPings, silentCapture };

class DemoStudioState : public QObject
{
    Q_OBJECT
public:
    DemoStudioState(PracticeScope& scope, ProjectPtr project, StudioTransport& transport, StudioPlatform platform,
        QObject* parent = nullptr);
    // Runs dispose() when the owner did not.
    ~DemoStudioState() override;

    // Stops timers and a running take (unsaved), then lets go of the engine, recorder and mixer.
    void dispose();

    PracticeScope& scope() const { return m_scope; }
    const StudioPlatform& platform() const { return m_platform; }
    Clock& clock() const { return *m_platform.clock; }
    StudioTransport& transport() const { return m_transport; }
    PerformanceController& performances() const;
    AudioStorage& storage() const;

    const ProjectPtr& project() const { return m_project; }
    // The page rebuilt with a newer object of the same project: the state stays and reads it.
    void setProject(ProjectPtr project);
    // A copy of the layer list as it stands now.
    StudioLayers layers() const { return m_project->tracks; }
    bool hasLayers() const { return !m_project->tracks.isEmpty(); }
    int tempo() const { return workingTempo(*m_project); }
    qint64 songTotal() const { return songTotalMs(m_project->tracks); }
    qint64 demoLength() const { return demoLengthMs(m_project->tracks); }
    QCoro::Task<QList<MixEntry>> mixEntries(MixEntryOptions options = {});
    QCoro::Task<QSet<QString>> missingIds();

    // The widget whose being shown every resumed operation checks.
    void setView(QWidget* view) { m_view = view; }
    QWidget* view() const { return m_view; }
    bool stillShown() const;
    // Replaces the snack bar showing; studio messages stay 4 s.
    void showMessage(const QString& text, qint64 ms = 4000) const;
    // The view rebuilds from the state.
    void rebuild() { emit changed(); }
    // Asks the running pass to stop and save its take (the leave guard, the dock's stop).
    void requestStop() { emit stopRequested(); }

    bool busy() const { return m_recording || m_preparing; }
    bool locked() const { return m_recording || m_saving || m_preparing; }
    bool armed() const { return m_armedName.has_value(); }
    // The armed pass's start, clamped to the demo length.
    void setPunchIn(qint64 ms);

    std::unique_ptr<AudioRecorderService> m_recorder;
    DemoMixer* m_mixer = nullptr;
    bool m_countIn = false;
    bool m_clickTrack = false;
    double m_clickVolume = 0.7;
    std::unique_ptr<NativeTakeEngine> m_nativeEngine;
    bool m_nativeActive = false;
    Clock::TimerId m_nativePoll = 0;
    bool m_recording = false;
    bool m_saving = false;
    bool m_preparing = false;
    bool m_exporting = false;
    TrackPtr m_rollingTarget;
    QString m_rollingName;
    std::optional<QString> m_takePath;
    std::chrono::milliseconds m_elapsed{0};
    Clock::TimerId m_elapsedTicker = 0;
    std::optional<QString> m_armedName;
    TrackPtr m_armedTarget;
    qint64 m_punchInMs = 0;
    bool m_previewing = false;
    qint64 m_playheadMs = 0;
    QSet<QString> m_closedFolders;
    qint64 m_trimHeadMs = 0;
    QList<std::pair<double, double>> m_clockPairs;
    int m_syncCompMs = 90;
    bool m_syncCalibrated = false;
    std::optional<int> m_syncPendingMs;
    QString m_route = QStringLiteral("default");
    bool m_cleanBleed = false;
    std::optional<QString> m_passMixPath;
    std::optional<QString> m_passClickPath;
    qint64 m_passPunchInMs = 0;
    qint64 m_passLeadInMs = 0;
    bool m_passCleanBleed = false;
    bool m_passNative = false;
    QSet<QString> m_solo;
    QSet<QString> m_missingAudio;
    QString m_missingAudioKey;
    ProbeFailure m_probeFailure = ProbeFailure::noPings;

signals:
    void changed();
    void stopRequested();
    // The armed bar's Record.
    void recordRequested();

private:
    PracticeScope& m_scope;
    StudioPlatform m_platform;
    ProjectPtr m_project;
    StudioTransport& m_transport;
    QPointer<QWidget> m_view;
    bool m_disposed = false;
};
