/*
 * Keeps deleted records as one JSON file per id in a trash folder, with their recordings in a
 * subfolder, and can move the recordings back, list the entries or delete them for good.
 * Operations on an id check it, wait for that id's turn, run a blocking helper on a worker and log
 * what the helper reports. The entry file is written before recordings move in and removed after
 * they have left, so a step that fails halfway leaves an entry that still lists them. Listing
 * takes no turn.
 */
#include "data/trash_store.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "data/bare_name.h"

#include <QFile>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kTag = QStringLiteral("trash");

fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString fromPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QString describe(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Where one operation's files are; every path of it is derived from these and checked names.
struct Folders {
    fs::path trash, trashRecordings, live;

    explicit Folders(const QString& dataDir)
        : trash(toPath(dataDir + QStringLiteral("/trash"))),
          trashRecordings(trash / "recordings"),
          live(toPath(dataDir + QStringLiteral("/recordings")))
    {
    }
    // The id "a1" gives <data folder>/trash/a1.json. Nothing is checked here, so the id must have
    // passed isSafeRecordId first.
    fs::path entryFile(const QString& id) const { return trash / toPath(id + QStringLiteral(".json")); }
};

// Moves a file, by rename when possible, else by copy and delete; a missing source is no error.
// Answers an empty text or what went wrong.
QString moveFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // symlink_status does not follow links, so a broken link still counts as a source. Because a
    // missing source is a success, a move that stopped halfway through a list can be run again.
    if (!fs::exists(fs::symlink_status(from, ec)))
        return {};
    fs::rename(from, to, ec);
    if (!ec)
        return {};
    // Across file systems: copy, then delete.
    ec.clear();
    // Whatever made the rename fail leads here, and the copy's error replaces the rename's. The
    // source is removed only after a complete copy, so a failed copy leaves the original where it
    // was.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::remove(from, ec);
    if (ec)
        return QStringLiteral("cannot move %1 to %2: %3").arg(fromPath(from), fromPath(to), describe(ec));
    return {};
}

// The names of audio that may become paths, distinct, in first-appearance order; refused ones
// go to skipped as log texts.
QStringList bareNames(const QStringList& audio, QStringList& skipped)
{
    QStringList names;
    for (const QString& name : audio) {
        // Only accepted names are compared, so "a.wav" listed twice comes back once, while a
        // refused name listed twice is reported twice.
        if (name.isEmpty() || names.contains(name))
            continue;
        if (const QString problem = bareNameProblem(name); !problem.isEmpty()) {
            skipped.append(QStringLiteral("recording %1 skipped: %2").arg(quoted(name), problem));
            continue;
        }
        names.append(name);
    }
    return names;
}

// The entry in its file, or nullopt when there is no readable entry there.
std::optional<TrashEntry> readEntry(const fs::path& file, const LocalDateTime& readTime)
{
    QFile f(fromPath(file));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    try {
        const std::optional<Json> json = jsonread::tryParse(bytes);
        if (!json)
            return std::nullopt;
        TrashEntry entry = TrashEntry::fromJson(*json, readTime);
        // The id names the file; an entry that disagrees with its file name could not be
        // restored or deleted through its id.
        if (!isSafeRecordId(entry.entityId) || toPath(entry.entityId + QStringLiteral(".json")) != file.filename())
            return std::nullopt;
        return entry;
    } catch (const std::exception&) {
        // fromJson throws for a record that does not read. Answering nullopt lets listFiles pass
        // over one bad file and go on with the rest.
        return std::nullopt;
    }
}

// Both fields can be set: the entry is then on disk, but a recording failed to move, and the names
// after it were not tried.
struct PutOutcome {
    bool written = false;
    QString error;
};

PutOutcome putFiles(const Folders& at, const QString& id, const QByteArray& entryText, const QStringList& names)
{
    std::error_code ec;
    fs::create_directories(at.trashRecordings, ec);
    if (ec)
        return {false, QStringLiteral("cannot create %1: %2").arg(fromPath(at.trashRecordings), describe(ec))};
    // The entry first: a recording must never sit in the trash without an entry that lists it.
    try {
        writeFileAtomicSync(fromPath(at.entryFile(id)), entryText);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
    for (const QString& name : names) {
        const QString error = moveFile(at.live / toPath(name), at.trashRecordings / toPath(name));
        if (!error.isEmpty())
            return {true, error};
    }
    return {true, {}};
}

struct TakeBackOutcome {
    QString error;
    QStringList skipped;
};

TakeBackOutcome takeBackFiles(const Folders& at, const QString& id, const LocalDateTime& readTime)
{
    TakeBackOutcome out;
    const fs::path file = at.entryFile(id);
    std::error_code ec;
    // Without an entry file there is nothing to take back, and the empty outcome reports no error.
    if (!fs::exists(fs::symlink_status(file, ec)))
        return out;
    const std::optional<TrashEntry> entry = readEntry(file, readTime);
    if (!entry) {
        // The file stays in place when it does not read, as its list of recordings is unknown.
        out.error = QStringLiteral("%1 is not a readable trash entry").arg(fromPath(file));
        return out;
    }
    const QStringList names = bareNames(entry->audio, out.skipped);
    // The live folder is created only when there is a recording to put into it.
    if (!names.isEmpty()) {
        fs::create_directories(at.live, ec);
        if (ec) {
            out.error = QStringLiteral("cannot create %1: %2").arg(fromPath(at.live), describe(ec));
            return out;
        }
    }
    for (const QString& name : names) {
        // The first failure ends the loop with the entry file still there. A later takeBack can
        // then resume: recordings already moved are missing at the source, which moveFile accepts.
        out.error = moveFile(at.trashRecordings / toPath(name), at.live / toPath(name));
        if (!out.error.isEmpty())
            return out;
    }
    fs::remove(file, ec);
    if (ec)
        out.error = QStringLiteral("cannot delete %1: %2").arg(fromPath(file), describe(ec));
    return out;
}

struct ListOutcome {
    QList<TrashEntry> entries;
    QString error;
};

ListOutcome listFiles(const Folders& at, const LocalDateTime& readTime)
{
    ListOutcome out;
    std::error_code ec;
    if (!fs::exists(at.trash, ec))
        return out;
    fs::directory_iterator it(at.trash, ec);
    // The error_code form of increment does not throw on a read error but ends the loop, and the
    // entries read so far are kept beside the error.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code typeError;
        // is_regular_file follows links, so links need their own test. The recordings subfolder
        // drops out here because it is not a regular file.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError) || file.extension() != ".json")
            continue;
        if (std::optional<TrashEntry> entry = readEntry(file, readTime))
            out.entries.append(std::move(*entry));
    }
    if (ec)
        out.error = QStringLiteral("%1: %2").arg(fromPath(at.trash), describe(ec));
    return out;
}

struct RemoveOutcome {
    bool removed = false;
    QString error;
    QStringList skipped;
};

// Deletes the entry's trashed recordings and its file. With onlyIfStill, the file is read again
// and only an entry trashed at that time is removed, with the recordings it lists.
RemoveOutcome removeFiles(const Folders& at, TrashEntry entry, const std::optional<LocalDateTime>& onlyIfStill,
                          const LocalDateTime& readTime)
{
    RemoveOutcome out;
    const fs::path file = at.entryFile(entry.entityId);
    if (onlyIfStill) {
        const std::optional<TrashEntry> current = readEntry(file, readTime);
        // If an entry was listed with one deletedAt and its id was trashed again before this turn
        // came, the file now holds a later time, the two differ, and nothing is removed.
        if (!current || current->deletedAt != *onlyIfStill)
            return out;
        entry = *current;
    }
    // fs::remove answers false without an error for a missing file.
    std::error_code ec;
    // Recordings go first and the entry file last, so a failure leaves an entry that still lists
    // them, and a repeated call passes over those already gone.
    for (const QString& name : bareNames(entry.audio, out.skipped)) {
        const fs::path recording = at.trashRecordings / toPath(name);
        if (fs::remove(recording, ec); ec) {
            out.error = QStringLiteral("cannot delete %1: %2").arg(fromPath(recording), describe(ec));
            return out;
        }
    }
    if (fs::remove(file, ec); ec) {
        out.error = QStringLiteral("cannot delete %1: %2").arg(fromPath(file), describe(ec));
        return out;
    }
    // This is reached even if the files were already gone: true means that no step failed, not
    // that something was deleted here.
    out.removed = true;
    return out;
}

} // namespace

// The tail of each id's queue of operations; an id leaves the table when its last turn ends.
struct TrashStore::Lanes {
    struct Tail {
        QFuture<void> done;
        // Tells a finishing turn whether its own tail is still the one in the table.
        quint64 ticket = 0;
    };
    QHash<QString, Tail> tails;
    quint64 nextTicket = 0;
};

// Holds an id's lane for as long as it lives; its destruction lets the next operation start. Since
// that happens in the destructor, an early return or an exception releases the lane too. It shares
// ownership of the Lanes, so the table is still valid when the turn ends.
class TrashStore::Turn
{
public:
    Turn(std::shared_ptr<Lanes> lanes, QString id, quint64 ticket, std::shared_ptr<QPromise<void>> done)
        : m_lanes(std::move(lanes)), m_id(std::move(id)), m_ticket(ticket), m_done(std::move(done))
    {
    }
    ~Turn()
    {
        m_done->finish();
        const auto it = m_lanes->tails.constFind(m_id);
        // With tickets 4 and 5 in one lane, turn 4 finds ticket 5 in the table and leaves it; turn
        // 5 finds its own and erases it. Erasing without this test would let a new operation start
        // beside one still queued.
        if (it != m_lanes->tails.cend() && it->ticket == m_ticket)
            m_lanes->tails.erase(it);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    std::shared_ptr<Lanes> m_lanes;
    QString m_id;
    quint64 m_ticket;
    std::shared_ptr<QPromise<void>> m_done;
};

TrashStore::TrashStore(QString dataDir, Clock& clock)
    : m_dataDir(std::move(dataDir)), m_clock(clock), m_lanes(std::make_shared<Lanes>())
{
}

TrashStore::TrashStore(QString dataDir) : TrashStore(std::move(dataDir), Clock::instance()) {}

TrashStore::~TrashStore() = default;

QString TrashStore::trashDir() const { return m_dataDir + QStringLiteral("/trash"); }

QString TrashStore::trashRecordingsDir() const { return trashDir() + QStringLiteral("/recordings"); }

// Puts a new tail into the id's lane and waits for the one it replaced, so operations on one id
// run one after another while other ids go ahead.
QCoro::Task<std::unique_ptr<TrashStore::Turn>> TrashStore::waitForTurn(QString id)
{
    // Runs to its first suspension at the call, so the queue position is the call order.
    const std::shared_ptr<Lanes> lanes = m_lanes;
    std::optional<QFuture<void>> previous;
    if (const auto it = lanes->tails.constFind(id); it != lanes->tails.cend())
        previous = it->done;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const quint64 ticket = ++lanes->nextTicket;
    // This must happen before the co_await, so that the next call for the same id finds this tail
    // and queues behind it.
    lanes->tails.insert(id, Lanes::Tail{done->future(), ticket});
    // Created before the wait, so the promise is finished and the lane moves on even if the wait
    // ends in an exception.
    auto turn = std::make_unique<Turn>(lanes, id, ticket, std::move(done));
    if (previous)
        co_await *previous;
    co_return turn;
}

QCoro::Task<TrashStore::PutResult> TrashStore::put(Json data, QString id, QString title, QString type,
                                                   QStringList audio, Json extra)
{
    if (!isSafeRecordId(id)) {
        const QString error = QStringLiteral("the id %1 cannot name a trash entry").arg(quoted(id));
        AppLog::log(kTag, QStringLiteral("put failed for %1 %2: %3").arg(type, id, error));
        co_return PutResult{.written = false, .error = error};
    }
    auto waiting = waitForTurn(id);
    // The turn is not used again but must live until the coroutine ends; dropping it earlier would
    // let the next operation on this id touch the same files while the worker runs.
    const std::unique_ptr<Turn> turn = co_await std::move(waiting);

    QStringList skipped;
    const QStringList names = bareNames(audio, skipped);
    for (const QString& line : skipped)
        AppLog::log(kTag, QStringLiteral("put of %1 %2: %3").arg(type, id, line));
    // The time is read after the wait, so deletedAt is when this put got its turn, not when it was
    // called.
    const TrashEntry entry{
        .entityId = id,
        .type = type,
        .title = title,
        .deletedAt = m_clock.now(),
        .data = std::move(data),
        .audio = names,
        .extra = std::move(extra),
    };
    const Folders at(m_dataDir);
    // The JSON text is made before the worker starts and the lambda captures copies, so the worker
    // uses nothing of this object.
    const QByteArray text = QByteArray::fromStdString(jsonwrite::dump(entry.toJson()));
    auto work = runOnWorker([at, id, text, names]() { return putFiles(at, id, text, names); });
    const PutOutcome outcome = co_await std::move(work);
    if (!outcome.error.isEmpty())
        AppLog::log(kTag, QStringLiteral("put failed for %1 %2: %3").arg(type, id, outcome.error));
    // Once the entry is written the caller gets an empty error. A recording that could not be
    // moved shows up only in the log.
    co_return PutResult{.written = outcome.written, .error = outcome.written ? QString() : outcome.error};
}

QCoro::Task<> TrashStore::takeBack(QString id)
{
    if (!isSafeRecordId(id)) {
        AppLog::log(kTag, QStringLiteral("takeBack failed for %1: not a trash entry id").arg(id));
        co_return;
    }
    auto waiting = waitForTurn(id);
    const std::unique_ptr<Turn> turn = co_await std::move(waiting);
    const Folders at(m_dataDir);
    const LocalDateTime now = m_clock.now();
    auto work = runOnWorker([at, id, now]() { return takeBackFiles(at, id, now); });
    const TakeBackOutcome outcome = co_await std::move(work);
    for (const QString& line : outcome.skipped)
        AppLog::log(kTag, QStringLiteral("takeBack of %1: %2").arg(id, line));
    if (!outcome.error.isEmpty())
        AppLog::log(kTag, QStringLiteral("takeBack failed for %1: %2").arg(id, outcome.error));
}

QCoro::Task<QList<TrashEntry>> TrashStore::list()
{
    const Folders at(m_dataDir);
    // One time serves the whole listing, so entries without a usable deletedAt share it and sort
    // together.
    const LocalDateTime now = m_clock.now();
    auto work = runOnWorker([at, now]() { return listFiles(at, now); });
    ListOutcome outcome = co_await std::move(work);
    if (!outcome.error.isEmpty())
        AppLog::log(kTag, QStringLiteral("list failed: %1").arg(outcome.error));
    // Newest first; entries with equal times keep the order in which the folder gave them.
    std::stable_sort(outcome.entries.begin(), outcome.entries.end(),
                     [](const TrashEntry& a, const TrashEntry& b) { return a.deletedAt > b.deletedAt; });
    co_return outcome.entries;
}

// Answers false when the id is refused, when a deletion fails, and when onlyIfStill no longer
// matches; that last case is not logged.
QCoro::Task<bool> TrashStore::removeEntry(TrashEntry entry, std::optional<LocalDateTime> onlyIfStill)
{
    // Copied out because entry is moved into the worker's lambda, while the id is still needed for
    // the log lines.
    const QString id = entry.entityId;
    if (!isSafeRecordId(id)) {
        AppLog::log(kTag, QStringLiteral("deleteForever failed for %1: not a trash entry id").arg(id));
        co_return false;
    }
    auto waiting = waitForTurn(id);
    const std::unique_ptr<Turn> turn = co_await std::move(waiting);
    const Folders at(m_dataDir);
    const LocalDateTime now = m_clock.now();
    auto work = runOnWorker([at, entry = std::move(entry), onlyIfStill, now]() {
        return removeFiles(at, entry, onlyIfStill, now);
    });
    const RemoveOutcome outcome = co_await std::move(work);
    for (const QString& line : outcome.skipped)
        AppLog::log(kTag, QStringLiteral("deleteForever of %1: %2").arg(id, line));
    if (!outcome.error.isEmpty())
        AppLog::log(kTag, QStringLiteral("deleteForever failed for %1: %2").arg(id, outcome.error));
    co_return outcome.removed;
}

QCoro::Task<> TrashStore::deleteForever(TrashEntry entry)
{
    // With nullopt the file is not read again: the recordings deleted are those the passed entry
    // lists. The bool is dropped, as removeEntry has already logged a failure.
    auto removal = removeEntry(std::move(entry), std::nullopt);
    co_await std::move(removal);
}

QCoro::Task<> TrashStore::purgeExpired()
{
    const LocalDateTime now = m_clock.now();
    auto listing = list();
    const QList<TrashEntry> entries = co_await std::move(listing);
    // The list is a local of this coroutine, so entry stays valid across the co_await. Removals
    // run one at a time, and one that fails does not stop the rest.
    for (const TrashEntry& entry : entries) {
        // The comparison is strict, so an entry exactly kKeepSeconds old is kept.
        if (!(entry.deletedAt.addSeconds(kKeepSeconds) < now))
            continue;
        // Only the entry that was listed: the id may have been trashed again since.
        auto removal = removeEntry(entry, entry.deletedAt);
        if (co_await std::move(removal))
            AppLog::log(kTag, QStringLiteral("purged %1 %2 (30 days)").arg(entry.type, entry.entityId));
    }
}
