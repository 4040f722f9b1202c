#pragma once

#include "data/repository.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>
#include <utility>

// A store in memory that records every save for controller tests: each saveAll call leaves a
// copy of the records it was given in saves(), in call order. Loads and saves can be held until
// released, and a load or save can be made to fail. Unlike the file stores it never refuses a
// save by itself, so a test sees any save a controller should not have made.
template<class T>
class ScriptedRepository : public Repository<T>
{
public:
    explicit ScriptedRepository(QList<T> records = {}) : m_records(std::move(records)) {}

    // What a load answers: the records given, or those of the last save that landed.
    const QList<T>& records() const { return m_records; }
    void setRecords(QList<T> records) { m_records = std::move(records); }
    // Every saveAll call, failed ones included.
    const QList<QList<T>>& saves() const { return m_saves; }
    int loadCount() const { return m_loads; }

    // The next load, or the next save, fails with error (once).
    void failNextLoad(std::exception_ptr error) { m_loadError = std::move(error); }
    void failNextSave(std::exception_ptr error) { m_saveError = std::move(error); }

    // Held loads and saves complete, in call order, only when released. A held load reads the
    // records at its release; a held save takes its copy at the call.
    void holdLoads() { m_holdLoads = true; }
    void holdSaves() { m_holdSaves = true; }
    int heldSaveCount() const { return static_cast<int>(m_heldSaves.size()); }
    void releaseLoads()
    {
        m_holdLoads = false;
        for (auto& promise : std::exchange(m_heldLoads, {}))
            promise->finish();
    }
    // Lands the oldest held save (or all of them).
    void releaseOneSave()
    {
        if (m_heldSaves.isEmpty())
            return;
        auto [snapshot, promise] = m_heldSaves.takeFirst();
        m_records = std::move(snapshot);
        promise->finish();
    }
    void releaseSaves()
    {
        m_holdSaves = false;
        while (!m_heldSaves.isEmpty())
            releaseOneSave();
    }

    QCoro::Task<RecordList<T>> loadAll() override
    {
        ++m_loads;
        if (m_holdLoads) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QFuture<void> released = promise->future();
            m_heldLoads.append(std::move(promise));
            co_await released;
        }
        if (std::exception_ptr error = std::exchange(m_loadError, nullptr))
            std::rethrow_exception(error);
        RecordList<T> out;
        for (const T& r : m_records)
            out.append(std::make_shared<T>(r));
        co_return out;
    }

    // Not a coroutine: the copies are taken before the caller goes on.
    QCoro::Task<> saveAll(const RecordList<T>& records) override
    {
        QList<T> snapshot;
        for (const std::shared_ptr<T>& r : records)
            snapshot.append(*r);
        m_saves.append(snapshot);
        if (std::exception_ptr error = std::exchange(m_saveError, nullptr))
            return fail(error);
        if (!m_holdSaves) {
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
    QList<QList<T>> m_saves;
    int m_loads = 0;
    std::exception_ptr m_loadError;
    std::exception_ptr m_saveError;
    bool m_holdLoads = false;
    bool m_holdSaves = false;
    QList<std::shared_ptr<QPromise<void>>> m_heldLoads;
    QList<std::pair<QList<T>, std::shared_ptr<QPromise<void>>>> m_heldSaves;
};
