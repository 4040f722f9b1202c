#pragma once

#include "data/repository.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>
#include <utility>

// A store in memory for controller tests. Like the file stores, every load answers fresh copies,
// every save takes copies of the records at the call, and after a failed load saves are refused
// until a load succeeds. Failures can be arranged and saves held back.
template<class T>
class InMemoryRepository : public Repository<T>
{
public:
    explicit InMemoryRepository(QList<T> records = {}) : m_records(std::move(records)) {}

    // The stored records: those given, or those of the last save that landed.
    const QList<T>& records() const { return m_records; }
    void setRecords(QList<T> records) { m_records = std::move(records); }
    int loadCount() const { return m_loads; }
    int saveCount() const { return m_saves; }

    // Every following load (or save) fails with error; nullptr ends it.
    void failLoadsWith(std::exception_ptr error) { m_loadError = std::move(error); }
    void failSavesWith(std::exception_ptr error) { m_saveError = std::move(error); }

    // Held saves take their copies at the call but land (in call order) and complete only at
    // releaseSaves().
    void holdSaves() { m_held = true; }
    int heldSaveCount() const { return static_cast<int>(m_heldSaves.size()); }
    void releaseSaves()
    {
        m_held = false;
        for (auto& [snapshot, promise] : std::exchange(m_heldSaves, {})) {
            m_records = std::move(snapshot);
            promise->finish();
        }
    }

    QCoro::Task<RecordList<T>> loadAll() override
    {
        ++m_loads;
        if (m_loadError) {
            m_readFailed = true;
            std::rethrow_exception(m_loadError);
        }
        m_readFailed = false;
        RecordList<T> out;
        for (const T& r : m_records)
            out.append(std::make_shared<T>(r));
        co_return out;
    }

    // Not a coroutine: the copies are taken before the caller goes on.
    QCoro::Task<> saveAll(const RecordList<T>& records) override
    {
        ++m_saves;
        if (m_readFailed)
            return fail(std::make_exception_ptr(StoreNotReadError(QStringLiteral("in-memory store"))));
        if (m_saveError)
            return fail(m_saveError);
        QList<T> snapshot;
        for (const std::shared_ptr<T>& r : records)
            snapshot.append(*r);
        if (!m_held) {
            m_records = std::move(snapshot);
            return done();
        }
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> landed = promise->future();
        m_heldSaves.append({std::move(snapshot), std::move(promise)});
        return wait(std::move(landed));
    }

private:
    static QCoro::Task<> fail(std::exception_ptr error)
    {
        std::rethrow_exception(error);
        co_return;
    }
    static QCoro::Task<> done() { co_return; }
    static QCoro::Task<> wait(QFuture<void> landed) { co_await landed; }

    QList<T> m_records;
    int m_loads = 0;
    int m_saves = 0;
    bool m_readFailed = false;
    std::exception_ptr m_loadError;
    std::exception_ptr m_saveError;
    bool m_held = false;
    QList<std::pair<QList<T>, std::shared_ptr<QPromise<void>>>> m_heldSaves;
};
