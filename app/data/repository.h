#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// Controllers hold their records by shared pointer and change them in place; a store saves
// such a list without copying the records.
template<class T>
using RecordList = QList<std::shared_ptr<T>>;

// The whole-file store of one kind of record: every load gives fresh records, every save
// writes the complete list. Controllers see only this, so their tests run on in-memory fakes.
template<class T>
class Repository
{
public:
    virtual ~Repository() = default;

    // All records in stored order.
    virtual QCoro::Task<RecordList<T>> loadAll() = 0;
    // The records' state is taken when this is called; completes once it is on disk.
    virtual QCoro::Task<> saveAll(const RecordList<T>& records) = 0;
    // Completes when no save of this store is running or queued (a restore waits for it before
    // replacing the file).
    virtual QCoro::Task<> writesSettled() { co_return; }
};

// The ids of the records, for merging a loaded list with held records.
template<class T>
QSet<QString> recordIds(const RecordList<T>& records)
{
    QSet<QString> ids;
    ids.reserve(records.size());
    for (const std::shared_ptr<T>& r : records)
        ids.insert(r->id);
    return ids;
}

// saveAll of a store whose last load failed: writing now would replace records the app never saw.
class StoreNotReadError : public std::runtime_error
{
public:
    explicit StoreNotReadError(const QString& file)
        : std::runtime_error(
              QStringLiteral("%1 was not read successfully; refusing to overwrite it").arg(file).toStdString())
    {
    }
};
