/*
 * Changes demos in memory, tells the listeners and then asks persist for a write of the whole
 * list. persist hands the list to the repository, makes the caller wait for the first load, or
 * refuses after a failed one; load later settles the callers that waited. Recordings of deleted
 * demos go to the trash, those of removed layers and takes to the deferred deletions, and copies
 * are made through the storage. Several operations suspend halfway, so they look a demo or layer
 * up again by id afterwards instead of relying on an earlier position.
 */
#include "features/practice/projects/performance_controller.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/uuid.h"
#include "data/audio_storage.h"
#include "data/bare_name.h"
#include "data/pending_deletes.h"
#include "data/storage_error.h"
#include "data/trash_store.h"

#include <QPromise>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

const QString kLogTag = QStringLiteral("demo");

template<class T>
int clampIndex(int index, const QList<T>& list)
{
    // The list's size is itself allowed, because inserting there appends: index 7 in a list of 3
    // becomes 3.
    return std::clamp(index, 0, static_cast<int>(list.size()));
}

// NaN would be written as null and make the whole file unreadable.
double clampReal(double value, double low, double high)
{
    // NaN becomes 0 moved into the range, which is the centre for a pan and silence for a volume.
    return std::isnan(value) ? std::clamp(0.0, low, high) : std::clamp(value, low, high);
}

qint64 clampShape(qint64 value) { return std::clamp<qint64>(value, 0, PerformanceController::kMaxShapeMs); }

int indexOfTrack(const PerformanceProject& project, const QString& id)
{
    for (qsizetype i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

int indexOfTake(const PerformanceProject& project, const QString& id)
{
    for (qsizetype i = 0; i < project.takes.size(); ++i)
        if (project.takes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The current recording comes first, then the earlier ones. An empty name may be among them;
// bareNames drops it.
QStringList filesOf(const DemoTrack& track)
{
    QStringList names{track.fileName};
    names.append(track.previousTakes);
    return names;
}

} // namespace

DemosNotLoadedError::DemosNotLoadedError(const QString& reason)
    : std::runtime_error(QStringLiteral("Your demos could not be loaded (%1); this change is not saved yet.")
                             .arg(reason)
                             .toStdString())
{
}

DemoTrashError::DemoTrashError(const QString& reason) : std::runtime_error(reason.toStdString()) {}

// One record shared by the writes that wait for the first load. The error is set before the
// promise finishes, because waitFor reads it as soon as it resumes.
struct PerformanceController::Waiting {
    QPromise<void> done;
    std::exception_ptr error;
};

PerformanceController::PerformanceController(PerformanceRepository& repository, AudioStorage& storage,
                                             TrashStore& trash, Clock& clock, QObject* parent)
    : QObject(parent), m_repository(repository), m_storage(storage), m_trash(trash), m_clock(clock)
{
}

PerformanceController::~PerformanceController()
{
    // Writes still waiting would otherwise never complete. They resume with an error and use the
    // shared record, not the controller being destroyed.
    if (m_waiting) {
        m_waiting->error = std::make_exception_ptr(DemosNotLoadedError(QStringLiteral("closed before loading")));
        m_waiting->done.finish();
    }
}

// ---- reads

RecordList<PerformanceProject> PerformanceController::projects() const
{
    RecordList<PerformanceProject> out = m_projects;
    // Sorts a copy of the list, so the stored order stays as it is. The sort is stable: demos with
    // the same time keep their stored order.
    std::stable_sort(out.begin(), out.end(), [](const ProjectPtr& a, const ProjectPtr& b) {
        return a->updatedAt.microsecondsSinceEpoch() > b->updatedAt.microsecondsSinceEpoch();
    });
    return out;
}

ProjectPtr PerformanceController::byId(const QString& id) const
{
    for (const ProjectPtr& p : m_projects)
        if (p->id == id)
            return p;
    return nullptr;
}

PendingDeletes& PerformanceController::pendingDeletes()
{
    if (!m_pending)
        m_pending = std::make_unique<PendingDeletes>(m_storage, m_clock);
    return *m_pending;
}

// ---- writes

QCoro::Task<> PerformanceController::persist()
{
    // Tested before m_loaded, which stays true when a later load fails; the other order would let
    // a write reach the file that could not be read.
    if (!m_loadError.isEmpty()) {
        // The unreadable file is never written; the next successful load writes this state.
        m_deferred = true;
        return failedTask(std::make_exception_ptr(DemosNotLoadedError(m_loadError)));
    }
    if (!m_loaded) {
        m_deferred = true;
        // Three changes before the first load share one record and are covered by one write, since
        // each write stores the whole list.
        if (!m_waiting) {
            m_waiting = std::make_shared<Waiting>();
            m_waiting->done.start();
        }
        return waitFor(m_waiting);
    }
    // The store takes the list's state now and chains its writes, so the last state wins.
    return m_repository.saveAll(m_projects);
}

// Static and with its own reference to the record, so a waiting write can finish after m_waiting
// was reset or the controller is gone.
QCoro::Task<> PerformanceController::waitFor(std::shared_ptr<Waiting> waiting)
{
    QFuture<void> done = waiting->done.future();
    co_await done;
    if (waiting->error)
        std::rethrow_exception(waiting->error);
}

void PerformanceController::notifyLibraryChange()
{
    emit changed();
    emit libraryChanged();
}

// Listeners run before the list is handed over, so a change they make directly in response is part
// of the same write.
QCoro::Task<> PerformanceController::notifyAndPersist()
{
    notifyLibraryChange();
    return persist();
}

void PerformanceController::stamp(PerformanceProject& project) const { project.updatedAt = m_clock.now(); }

QStringList PerformanceController::bareNames(const QStringList& names) const
{
    QStringList out;
    for (const QString& name : names) {
        // An empty name means there is no recording, so it is left out without a log line.
        if (name.isEmpty())
            continue;
        const QString problem = bareNameProblem(name);
        if (!problem.isEmpty()) {
            AppLog::log(kLogTag, QStringLiteral("file name \"%1\" skipped: %2").arg(name, problem));
            continue;
        }
        out.append(name);
    }
    return out;
}

void PerformanceController::scheduleDeletes(const QStringList& names)
{
    const QStringList bare = bareNames(names);
    if (!bare.isEmpty())
        pendingDeletes().schedule(bare);
}

void PerformanceController::cancelDeletes(const QStringList& names)
{
    const QStringList bare = bareNames(names);
    // Without m_pending nothing was ever scheduled, so there is nothing to cancel and no reason to
    // create it.
    if (!bare.isEmpty() && m_pending)
        m_pending->cancel(bare);
}

// Resolves the name to a path, imports that file and answers the name of the new copy. The name is
// checked before the storage sees it.
QCoro::Task<QString> PerformanceController::copyRecording(QString fileName)
{
    if (!isBareName(fileName)) {
        AppLog::log(kLogTag,
                    QStringLiteral("file name \"%1\" not copied: %2").arg(fileName, bareNameProblem(fileName)));
        throw StorageError(fileName, QStringLiteral("No such file or directory"));
    }
    auto resolving = m_storage.resolve(fileName);
    const QString path = co_await std::move(resolving);
    auto importing = m_storage.importFile(path);
    const QString name = co_await std::move(importing);
    co_return QString(name);
}

QCoro::Task<> PerformanceController::load()
{
    // Read into a local list, so a failed load leaves the held demos untouched.
    RecordList<PerformanceProject> fileProjects;
    try {
        auto reading = m_repository.loadAll();
        fileProjects = co_await std::move(reading);
    } catch (...) {
        // m_deferred is not reset here, so changes made before a first load that fails are still
        // written once one succeeds.
        m_loadError = describeException(std::current_exception());
        if (m_waiting) {
            // The writes that waited fail like every write until a load succeeds.
            const std::shared_ptr<Waiting> waiting = std::exchange(m_waiting, nullptr);
            waiting->error = std::make_exception_ptr(DemosNotLoadedError(m_loadError));
            waiting->done.finish();
        }
        emit loadFailed(m_loadError);
        throw;
    }

    // Until the first load has succeeded, demos made meanwhile join the file's ones; a later load
    // (after a restore) replaces everything.
    const bool first = !m_loaded;
    if (first) {
        // The file's version wins when both sides hold the same id: with A and B in the file and B
        // and C in memory, the result is A, B from the file, then C.
        const QSet<QString> ids = recordIds(fileProjects);
        for (const ProjectPtr& p : std::as_const(m_projects))
            if (!ids.contains(p->id))
                fileProjects.append(p);
    }
    // The list and both load flags are settled before listeners hear of it, so a write they ask
    // for goes straight to the repository.
    m_projects = std::move(fileProjects);
    m_loaded = true;
    m_loadError.clear();
    notifyLibraryChange();

    const std::shared_ptr<Waiting> waiting = std::exchange(m_waiting, nullptr);
    // The flag is cleared either way, but only a first load writes back, because a later one has
    // just replaced the list with the file's demos.
    const bool write = std::exchange(m_deferred, false) && first;
    if (!write) {
        if (waiting)
            waiting->done.finish();
        co_return;
    }
    // The error is kept rather than thrown at once, so that the waiting writes are completed
    // first; they and the caller of load then get the same error.
    std::exception_ptr error;
    try {
        auto writing = m_repository.saveAll(m_projects);
        co_await std::move(writing);
    } catch (...) {
        error = std::current_exception();
    }
    if (waiting) {
        waiting->error = error;
        waiting->done.finish();
    }
    if (error)
        std::rethrow_exception(error);
}

// ---- projects

QCoro::Task<ProjectPtr> PerformanceController::createProject(QString title, QString lyrics,
                                                              CreateProjectOptions options)
{
    auto project = std::make_shared<PerformanceProject>();
    project->title = title;
    project->lyrics = lyrics;
    project->artist = options.artist;
    project->bpm = options.bpm;
    project->isSample = options.isSample;
    project->sourceNoteId = options.sourceNoteId;
    project->createdAt = m_clock.now();
    // Copied instead of reading the clock again, so a new demo has two equal times.
    project->updatedAt = project->createdAt;
    // Added before the write, so the demo stays in the list even when the write fails and the
    // caller gets the error.
    m_projects.append(project);
    auto writing = notifyAndPersist();
    co_await std::move(writing);
    co_return ProjectPtr(project);
}

QCoro::Task<> PerformanceController::setFinished(ProjectPtr project, bool finished)
{
    // The demo is not stamped, so marking it finished does not move it in the list sorted by
    // updatedAt.
    project->finished = finished;
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::deleteProject(ProjectPtr project)
{
    // Trashing moves the recordings away while the unreadable file still lists the demo.
    if (!m_loadError.isEmpty())
        throw DemosNotLoadedError(m_loadError);

    // Remembers each removed entry with its position before the removal. Putting them back in
    // ascending order restores those places, and std::min turns a position beyond a list that has
    // shrunk into an append.
    QList<std::pair<qsizetype, ProjectPtr>> removed;
    for (qsizetype i = 0; i < m_projects.size(); ++i)
        if (m_projects[i]->id == project->id)
            removed.append({i, m_projects[i]});
    m_projects.removeIf([&](const ProjectPtr& p) { return p->id == project->id; });
    // Screens drop the demo now, without waiting for its files to be moved.
    notifyLibraryChange();

    // Collects the live takes, the current file of each layer and the earlier recordings, so that
    // they move to the trash together with the demo.
    QStringList audio;
    for (const AudioAttachment& take : project->takes)
        audio.append(take.fileName);
    for (const TrackPtr& track : project->tracks)
        audio.append(track->fileName);
    for (const TrackPtr& track : project->tracks)
        audio.append(track->previousTakes);
    const QString title = project->title.trimmed().isEmpty() ? QStringLiteral("Untitled demo") : project->title;
    Json data = project->toJson();
    const QString type = QStringLiteral("demo");
    const QStringList names = bareNames(audio);
    auto trashing = m_trash.put(std::move(data), project->id, title, type, names);
    const TrashStore::PutResult trashed = co_await std::move(trashing);
    if (!trashed) {
        // Nothing was moved: the demo goes back to its place (unless an undo already brought it
        // back) and the file keeps listing it.
        if (!byId(project->id)) {
            for (const auto& [index, p] : removed)
                m_projects.insert(std::min(index, m_projects.size()), p);
            emit changed();
        }
        throw DemoTrashError(trashed.error);
    }
    // Listeners already heard of the removal before the trash was asked, so just the write is
    // left.
    auto writing = persist();
    co_await std::move(writing);
}

QCoro::Task<> PerformanceController::restoreProject(ProjectPtr project)
{
    // Comes first: if the trash fails here, the error leaves the list unchanged.
    auto taking = m_trash.takeBack(project->id);
    co_await std::move(taking);
    // Checked after the wait, so a second undo does not add the demo twice. It goes to the end of
    // the stored order, but its updatedAt is unchanged and projects() sorts it to its old place.
    if (!byId(project->id))
        m_projects.append(project);
    auto writing = notifyAndPersist();
    co_await std::move(writing);
}

QCoro::Task<ProjectPtr> PerformanceController::duplicateProject(ProjectPtr project)
{
    auto copy = std::make_shared<PerformanceProject>();
    const QString trimmed = project->title.trimmed();
    // " Blue " becomes "Blue (copy)", and a blank title becomes "Copy".
    copy->title = trimmed.isEmpty() ? QStringLiteral("Copy") : trimmed + QStringLiteral(" (copy)");
    copy->artist = project->artist;
    copy->lyrics = project->lyrics;
    copy->bpm = project->bpm;
    copy->sourceNoteId = project->sourceNoteId;
    copy->createdAt = m_clock.now();
    copy->updatedAt = copy->createdAt;

    // The layers as they are now; the copy of each file takes a worker round trip.
    const QList<TrackPtr> sources = project->tracks;
    // Each layer gets its own copy of the file, so deleting a layer in one demo cannot take the
    // recording from the other. Live takes and the earlier recordings of a layer stay with the
    // original.
    for (const TrackPtr& source : sources) {
        if (source->fileName.isEmpty())
            continue;
        QString fileName;
        try {
            auto copying = copyRecording(source->fileName);
            fileName = co_await std::move(copying);
        } catch (...) {
            continue;
        }
        auto track = std::make_shared<DemoTrack>();
        track->name = source->name;
        track->fileName = fileName;
        track->durationMs = source->durationMs;
        track->muted = source->muted;
        track->offsetMs = source->offsetMs;
        track->volume = source->volume;
        track->pan = source->pan;
        track->trimStartMs = source->trimStartMs;
        track->trimEndMs = source->trimEndMs;
        track->fadeInMs = source->fadeInMs;
        track->fadeOutMs = source->fadeOutMs;
        track->effects = source->effects;
        copy->tracks.append(track);
    }
    // Added once the files are copied, so listeners do not see a demo with half its layers.
    m_projects.append(copy);
    auto writing = notifyAndPersist();
    co_await std::move(writing);
    co_return ProjectPtr(copy);
}

QCoro::Task<> PerformanceController::saveProject(ProjectPtr project)
{
    // A screen may still hold a demo that has been deleted; saving it must not bring it back or
    // cause a write.
    if (!byId(project->id))
        return completedTask();
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::syncFromNote(Note note)
{
    // Titles are compared without outer spaces and without regard to case. An unlinked demo
    // qualifies when it has no artist, and a blank title matches nothing.
    const QString key = note.title.trimmed().toLower();
    const auto isCandidate = [&](const PerformanceProject& p) {
        return !p.sourceNoteId && p.artist.trimmed().isEmpty() && !key.isEmpty() && p.title.trimmed().toLower() == key;
    };
    // Counted before the loop, which changes titles and links. With one unlinked "Blue" the song
    // adopts it; with two the match is ambiguous and neither is touched.
    const auto candidates = std::count_if(m_projects.cbegin(), m_projects.cend(),
                                          [&](const ProjectPtr& p) { return isCandidate(*p); });
    bool updated = false;
    for (const ProjectPtr& p : std::as_const(m_projects)) {
        // Demos already linked to the song are updated however many there are; the count matters
        // just for adoption.
        if (p->sourceNoteId != note.id && !(candidates == 1 && isCandidate(*p)))
            continue;
        p->sourceNoteId = note.id;
        p->title = note.title;
        p->lyrics = note.lyrics;
        updated = true;
    }
    if (!updated)
        return completedTask();
    return notifyAndPersist();
}

// ---- live takes

QCoro::Task<> PerformanceController::addTake(ProjectPtr project, AudioAttachment take)
{
    // New takes go to the front, so the list starts with the latest one added.
    project->takes.prepend(take);
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<int> PerformanceController::deleteTake(ProjectPtr project, AudioAttachment take)
{
    // Read before the removal, because the caller hands it to restoreTake for an undo.
    const int index = indexOfTake(*project, take.id);
    project->takes.removeIf([&](const AudioAttachment& t) { return t.id == take.id; });
    notifyLibraryChange();
    scheduleDeletes({take.fileName});
    auto writing = persist();
    co_await std::move(writing);
    co_return std::max(index, 0);
}

QCoro::Task<> PerformanceController::restoreTake(ProjectPtr project, AudioAttachment take, int index)
{
    // Cancelled before anything else, so the file is not deleted while the take returns to the
    // list.
    cancelDeletes({take.fileName});
    if (indexOfTake(*project, take.id) < 0)
        project->takes.insert(clampIndex(index, project->takes), take);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::renameTake(ProjectPtr project, AudioAttachment take, QString label)
{
    const int index = indexOfTake(*project, take.id);
    if (index < 0)
        return completedTask();
    // Takes are values, so the held one is replaced by a relabelled copy. The copy is made from
    // the held take, not from the caller's, which may be older.
    project->takes[index] = project->takes[index].copyWith(label);
    return notifyAndPersist();
}

// ---- layers

QCoro::Task<> PerformanceController::addTrack(ProjectPtr project, TrackPtr track)
{
    project->tracks.append(track);
    stamp(*project);
    auto writing = notifyAndPersist();
    co_await std::move(writing);
    // Logged after the wait, so a failed write leaves no line that says the track was saved.
    AppLog::log(kLogTag, QStringLiteral("track saved to \"%1\" (%2): \"%3\" [%4] — now %5 tracks")
                             .arg(project->title, project->id, track->name, track->fileName)
                             .arg(project->tracks.size()));
}

QCoro::Task<QString> PerformanceController::addTrackFromTake(ProjectPtr project, AudioAttachment take)
{
    // The layer gets a file of its own, so deleting the take later does not silence it. If the
    // copy fails, no layer is added.
    auto copying = copyRecording(take.fileName);
    const QString fileName = co_await std::move(copying);
    const QString label = take.label.trimmed();
    auto track = std::make_shared<DemoTrack>();
    track->name = label.isEmpty() ? QStringLiteral("Live take") : label;
    track->fileName = fileName;
    track->durationMs = take.durationMs;
    track->volume = 0.85;
    auto adding = addTrack(project, track);
    co_await std::move(adding);
    co_return QString(track->name);
}

QCoro::Task<> PerformanceController::setTrackOffset(TrackPtr track, qint64 offsetMs)
{
    track->offsetMs = offsetMs;
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackPan(TrackPtr track, double pan, bool persist)
{
    // A pan of 1.7 is stored as 1.0, and the range runs from -1 to 1.
    track->pan = clampReal(pan, -1.0, 1.0);
    // A drag in progress is shown, not stored: only the stored level is a library change.
    if (!persist) {
        emit changed();
        return completedTask();
    }
    // The parameter persist hides the method of that name in this function; the write goes through
    // notifyAndPersist.
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackVolume(TrackPtr track, double volume, bool persist)
{
    track->volume = clampReal(volume, 0.0, 1.0);
    // A drag in progress is shown, not stored: only the stored level is a library change.
    if (!persist) {
        emit changed();
        return completedTask();
    }
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackMuted(TrackPtr track, bool muted)
{
    track->muted = muted;
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::renameTrack(TrackPtr track, QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name keeps the old one; listeners are told and the list is written in both cases.
    if (!trimmed.isEmpty())
        track->name = trimmed;
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackShape(TrackPtr track, qint64 trimStartMs, qint64 trimEndMs,
                                                   qint64 fadeInMs, qint64 fadeOutMs)
{
    // Each value is limited on its own: -200 becomes 0, and one above kMaxShapeMs becomes
    // kMaxShapeMs.
    track->trimStartMs = clampShape(trimStartMs);
    track->trimEndMs = clampShape(trimEndMs);
    track->fadeInMs = clampShape(fadeInMs);
    track->fadeOutMs = clampShape(fadeOutMs);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackEffects(ProjectPtr project, TrackPtr track, TrackEffects effects)
{
    track->effects = effects;
    // The project is passed for this stamp, since a layer holds no time of its own that projects()
    // could sort by.
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setTrackEnhance(ProjectPtr project, TrackPtr track, bool enhance)
{
    track->enhance = enhance;
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::setAllEnhance(ProjectPtr project, bool enhance)
{
    // Changes the layers directly instead of through setTrackEnhance, so the whole demo takes one
    // notification and one write.
    for (const TrackPtr& track : std::as_const(project->tracks))
        track->enhance = enhance;
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::replaceTrackAudio(ProjectPtr project, TrackPtr track, QString fileName,
                                                       qint64 durationMs)
{
    const QString old = track->fileName;
    track->fileName = fileName;
    track->durationMs = durationMs;
    QStringList dropped;
    // The old recording is kept unless there was none or the name is the same, in which case just
    // the length changes. With C current and B, A before it, a new D leaves C, B as previous takes
    // and A is dropped.
    if (!old.isEmpty() && old != fileName) {
        track->previousTakes.prepend(old);
        // A loop, because a list read from the file may be more than one over the limit.
        while (track->previousTakes.size() > kMaxPreviousTakes)
            dropped.append(track->previousTakes.takeLast());
    }
    scheduleDeletes(dropped);
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<> PerformanceController::swapTrackTake(ProjectPtr project, TrackPtr track, int index, qint64 durationMs)
{
    if (index < 0 || index >= track->previousTakes.size())
        return completedTask();
    // The chosen take and the current one change places, so the number of files stays the same and
    // nothing is deleted. With C current and B, A before it, index 1 makes A current and leaves C,
    // B.
    const QString chosen = track->previousTakes.takeAt(index);
    track->previousTakes.prepend(track->fileName);
    track->fileName = chosen;
    track->durationMs = durationMs;
    stamp(*project);
    return notifyAndPersist();
}

QCoro::Task<int> PerformanceController::deleteTrack(ProjectPtr project, TrackPtr track)
{
    const int index = indexOfTrack(*project, track->id);
    const QString id = track->id;
    project->tracks.removeIf([&](const TrackPtr& t) { return t->id == id; });
    notifyLibraryChange();
    // The parameter keeps the layer alive after its removal from the list, so its file names can
    // still be read. The earlier recordings are scheduled with the current one.
    scheduleDeletes(filesOf(*track));
    auto writing = persist();
    co_await std::move(writing);
    co_return std::max(index, 0);
}

QCoro::Task<> PerformanceController::restoreTrack(ProjectPtr project, TrackPtr track, int index)
{
    // Covers the same names that deleteTrack scheduled, so the earlier recordings come back with
    // the layer.
    cancelDeletes(filesOf(*track));
    if (indexOfTrack(*project, track->id) < 0)
        project->tracks.insert(clampIndex(index, project->tracks), track);
    return notifyAndPersist();
}

QCoro::Task<TrackPtr> PerformanceController::duplicateTrack(ProjectPtr project, TrackPtr track)
{
    // Copied first, so a failure leaves the demo unchanged.
    auto copying = copyRecording(track->fileName);
    const QString fileName = co_await std::move(copying);
    auto copy = std::make_shared<DemoTrack>();
    copy->name = track->name + QStringLiteral(" copy");
    copy->fileName = fileName;
    copy->durationMs = track->durationMs;
    copy->muted = track->muted;
    copy->offsetMs = track->offsetMs;
    copy->volume = track->volume;
    copy->pan = track->pan;
    copy->trimStartMs = track->trimStartMs;
    copy->trimEndMs = track->trimEndMs;
    copy->fadeInMs = track->fadeInMs;
    copy->fadeOutMs = track->fadeOutMs;
    copy->effects = track->effects;
    copy->enhance = track->enhance;
    copy->leadInMs = track->leadInMs;
    // Looked up after the copy, because the layer may have moved or been deleted meanwhile. If it
    // is gone, the copy goes to the end.
    const int at = indexOfTrack(*project, track->id);
    if (at < 0)
        project->tracks.append(copy);
    else
        project->tracks.insert(at + 1, copy);
    stamp(*project);
    auto writing = notifyAndPersist();
    co_await std::move(writing);
    co_return TrackPtr(copy);
}
