#pragma once

#include "core/json_read.h"
#include "data/trash_entry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;

// The 30-day trash of deleted songs, covers, gigs, setlists and demos: one JSON file per record
// in <data folder>/trash, named by the record's id, and the record's recordings moved into
// trash/recordings. It keeps no records in memory; the folder is the trash. One per process,
// UI thread only; file work runs on workers. Operations never throw: failures are logged under
// "trash". Operations on the same id run one after another in call order, so an Undo pressed
// while its delete is still trashing waits for it.
class TrashStore
{
public:
    static constexpr qint64 kKeepSeconds = 30LL * 24 * 60 * 60;

    // What put answers: whether the entry file was written, and why not.
    struct PutResult {
        bool written = false;
        QString error{};
        explicit operator bool() const { return written; }
    };

    TrashStore(QString dataDir, Clock& clock);
    explicit TrashStore(QString dataDir);
    ~TrashStore();
    TrashStore(const TrashStore&) = delete;
    TrashStore& operator=(const TrashStore&) = delete;

    // Writes the entry first (the distinct non-empty bare names of audio, in first-appearance
    // order), then moves those recordings out of the recordings folder; a missing recording is
    // still listed. Answers written = false, having moved nothing, when the entry could not be
    // written or the id cannot name a file; a failed move after that is logged and the entry
    // stays. A name that is not a bare file name is logged and skipped.
    QCoro::Task<PutResult> put(Json data, QString id, QString title, QString type, QStringList audio = {},
                               Json extra = Json::object());
    // Moves the entry's recordings back and removes the entry; an id without an entry file does
    // nothing and logs nothing.
    QCoro::Task<> takeBack(QString id);
    // The readable entries, newest deletedAt first; unreadable files are skipped silently.
    QCoro::Task<QList<TrashEntry>> list();
    // Deletes the entry's trashed recordings and its file.
    QCoro::Task<> deleteForever(TrashEntry entry);
    // Deletes every entry trashed more than 30 days ago.
    QCoro::Task<> purgeExpired();

    QString trashDir() const;
    QString trashRecordingsDir() const;

private:
    class Turn;
    struct Lanes;

    // Waits until every earlier operation on id has finished; the turn ends when the answer goes.
    QCoro::Task<std::unique_ptr<Turn>> waitForTurn(QString id);
    // Removes the entry and its recordings; with onlyIfStill set, only while the file still holds
    // an entry trashed at that time (a newer entry of the same id stays).
    QCoro::Task<bool> removeEntry(TrashEntry entry, std::optional<LocalDateTime> onlyIfStill);

    QString m_dataDir;
    Clock& m_clock;
    std::shared_ptr<Lanes> m_lanes;
};
