#pragma once

#include "core/clock.h"
#include "data/repositories.h"
#include "models/audio_attachment.h"
#include "models/demo_track.h"
#include "models/note.h"
#include "models/performance_project.h"
#include "models/track_effects.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class AudioStorage;
class PendingDeletes;
class TrashStore;

// Every write after a load that failed: the change stays in memory and is written by the next
// successful load.
class DemosNotLoadedError : public std::runtime_error
{
public:
    explicit DemosNotLoadedError(const QString& reason);
};

// A demo that could not be moved to the trash; it is back in the list.
class DemoTrashError : public std::runtime_error
{
public:
    explicit DemoTrashError(const QString& reason);
};

// The optional values of a new demo.
struct CreateProjectOptions {
    QString artist{};
    std::optional<qint64> bpm{};
    bool isSample = false;
    std::optional<QString> sourceNoteId{};
};

using ProjectPtr = std::shared_ptr<PerformanceProject>;
using TrackPtr = std::shared_ptr<DemoTrack>;

// The one owner of every demo project. It hands out the held projects and layers (screens change
// their fields in place and call saveProject); takes are values found by id. Every change
// notifies (changed()) and then writes the whole list; each operation completes when its write
// has. Writes asked for before the first load wait for it and are made once by it, with the
// file's demos and the ones made meanwhile. Removed layer and take files are deleted 12 s later
// unless restored first. UI thread only.
class PerformanceController : public QObject
{
    Q_OBJECT
public:
    // The storage, trash and clock must outlive the controller.
    PerformanceController(PerformanceRepository& repository, AudioStorage& storage, TrashStore& trash, Clock& clock,
                          QObject* parent = nullptr);
    ~PerformanceController() override;

    // True once a load has succeeded; stays true.
    bool loaded() const { return m_loaded; }
    // Why the last load failed; empty when it succeeded or none has run. While set, nothing is
    // written and every writing operation fails with DemosNotLoadedError.
    const QString& loadError() const { return m_loadError; }

    // A new list, newest updatedAt first.
    RecordList<PerformanceProject> projects() const;
    // The held list in its own (stored) order.
    const RecordList<PerformanceProject>& heldProjects() const { return m_projects; }
    ProjectPtr byId(const QString& id) const;

    // The first successful load keeps demos made before it (after the file's ones) and makes the
    // writes that waited; later loads replace the list. A failure changes nothing, is kept
    // (loadError, loadFailed) and rethrown.
    QCoro::Task<> load();
    // Completes when no write of performances.json is queued or running (a restore waits for it
    // before replacing the file).
    QCoro::Task<> settleWrites() { return m_repository.writesSettled(); }

    // ---- projects
    QCoro::Task<ProjectPtr> createProject(QString title, QString lyrics, CreateProjectOptions options = {});
    QCoro::Task<> setFinished(ProjectPtr project, bool finished);
    // Moves the demo with its recordings to the trash, then writes. When the trash entry cannot be
    // written the demo goes back to its place, nothing is written and this fails (DemoTrashError).
    QCoro::Task<> deleteProject(ProjectPtr project);
    QCoro::Task<> restoreProject(ProjectPtr project);
    // "<title> (copy)" with copies of the layer files; layers whose file cannot be copied are left out.
    QCoro::Task<ProjectPtr> duplicateProject(ProjectPtr project);
    // Stamps and writes a held project (by id); anything else does nothing.
    QCoro::Task<> saveProject(ProjectPtr project);
    // Copies a saved song's title and lyrics into its linked demos and adopts the one unlinked
    // demo of that title.
    QCoro::Task<> syncFromNote(Note note);

    // ---- live takes
    QCoro::Task<> addTake(ProjectPtr project, AudioAttachment take);
    // Answers the take's former index (0 when it was not held).
    QCoro::Task<int> deleteTake(ProjectPtr project, AudioAttachment take);
    QCoro::Task<> restoreTake(ProjectPtr project, AudioAttachment take, int index);
    QCoro::Task<> renameTake(ProjectPtr project, AudioAttachment take, QString label);

    // ---- layers
    QCoro::Task<> addTrack(ProjectPtr project, TrackPtr track);
    // A copy of the take's file as a new layer; answers its name.
    QCoro::Task<QString> addTrackFromTake(ProjectPtr project, AudioAttachment take);
    QCoro::Task<> setTrackOffset(TrackPtr track, qint64 offsetMs);
    QCoro::Task<> setTrackPan(TrackPtr track, double pan, bool persist = true);
    QCoro::Task<> setTrackVolume(TrackPtr track, double volume, bool persist = true);
    QCoro::Task<> setTrackMuted(TrackPtr track, bool muted);
    QCoro::Task<> renameTrack(TrackPtr track, QString name);
    QCoro::Task<> setTrackShape(TrackPtr track, qint64 trimStartMs, qint64 trimEndMs, qint64 fadeInMs,
                                qint64 fadeOutMs);
    QCoro::Task<> setTrackEffects(ProjectPtr project, TrackPtr track, TrackEffects effects);
    QCoro::Task<> setTrackEnhance(ProjectPtr project, TrackPtr track, bool enhance);
    QCoro::Task<> setAllEnhance(ProjectPtr project, bool enhance);
    // The layer keeps its new recording and at most the two before it.
    QCoro::Task<> replaceTrackAudio(ProjectPtr project, TrackPtr track, QString fileName, qint64 durationMs);
    // Brings back previous take number index; an index outside them does nothing.
    QCoro::Task<> swapTrackTake(ProjectPtr project, TrackPtr track, int index, qint64 durationMs);
    // Answers the layer's former index (0 when it was not held).
    QCoro::Task<int> deleteTrack(ProjectPtr project, TrackPtr track);
    QCoro::Task<> restoreTrack(ProjectPtr project, TrackPtr track, int index);
    // "<name> copy" right after the layer, with a copy of its file.
    QCoro::Task<TrackPtr> duplicateTrack(ProjectPtr project, TrackPtr track);

    // The deferred deletions of removed layer and take files (made on first use).
    PendingDeletes& pendingDeletes();

    static constexpr qint64 kMaxShapeMs = 1073741824;
    static constexpr int kMaxPreviousTakes = 2;

signals:
    void changed();
    // Beside changed() whenever the stored demos changed (a write or a load that replaced them);
    // not for a level drag that is not stored.
    void libraryChanged();
    void loadFailed(const QString& reason);

private:
    struct Waiting;

    // The whole-list write, waiting before the first load and refused after a failed one.
    QCoro::Task<> persist();
    static QCoro::Task<> waitFor(std::shared_ptr<Waiting> waiting);
    void notifyLibraryChange(); // changed() and libraryChanged()
    QCoro::Task<> notifyAndPersist();
    void stamp(PerformanceProject& project) const;
    // The names that may reach the storage; refused ones are logged and left out.
    QStringList bareNames(const QStringList& names) const;
    void scheduleDeletes(const QStringList& names);
    void cancelDeletes(const QStringList& names);
    // A copy of a recording as a new "imp_" file; a refused name fails as a missing file.
    QCoro::Task<QString> copyRecording(QString fileName);

    PerformanceRepository& m_repository;
    AudioStorage& m_storage;
    TrashStore& m_trash;
    Clock& m_clock;
    std::unique_ptr<PendingDeletes> m_pending;

    RecordList<PerformanceProject> m_projects;
    bool m_loaded = false;
    QString m_loadError;
    // Writes asked for before the first load; that load's write completes them.
    std::shared_ptr<Waiting> m_waiting;
    // A change is in memory only, to be written by the next successful (first) load.
    bool m_deferred = false;
};
