#pragma once

#include "core/async.h"
#include "core/json_read.h"
#include "core/write_chain.h"
#include "data/app_dirs.h"
#include "data/repository.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace jsonstore {

// The bytes of a store file; empty when it does not exist. Throws RecordReadError naming
// fileName when it cannot be read. Never writes.
QByteArray readFile(const QString& path, const QString& fileName);

// Decodes text, the content of a store file, as a JSON array and calls read(index, element) for
// each element object, on several workers at once and in no particular order; prepare(count)
// runs first. White space only is an empty array. Anything that is not an array of objects that
// all read throws RecordReadError naming fileName (and the first failing element).
using ReadElement = std::function<void(qsizetype index, const Json& element)>;
void readElements(const QByteArray& text, const QString& fileName, const std::function<void(qsizetype)>& prepare,
                  const ReadElement& read);

// Reads each element with T::fromJson; one failing element fails the whole file. textSize
// receives the length of the file.
template<class T>
RecordList<T> readRecords(const QString& path, const QString& fileName, qsizetype* textSize = nullptr)
{
    const QByteArray text = readFile(path, fileName);
    if (textSize)
        *textSize = text.size();
    RecordList<T> records;
    std::shared_ptr<T>* slot = nullptr;
    readElements(
        text, fileName,
        [&](qsizetype count) {
            records.resize(count);
            slot = records.data();
        },
        [&](qsizetype index, const Json& element) { slot[index] = std::make_shared<T>(T::fromJson(element)); });
    return records;
}

} // namespace jsonstore

// Where the JSON text of a save is made. The records' JSON objects are always taken on the calling
// thread at the call, so the saved state is the state at the call.
enum class EncodeOn { CallingThread, Worker };

// One kind of record kept as one JSON array in one file of the data folder (or of a given folder).
// Reading and writing run on a worker; each store chains its writes so that the last saved state
// is what ends on disk. After a failed load the store refuses to save until a load succeeds.
template<class T>
class JsonRepository : public Repository<T>
{
public:
    // folder empty: the data folder (appDataDir), resolved at the first load or save.
    JsonRepository(QString fileName, EncodeOn encodeOn, QString folder = {})
        : m_fileName(std::move(fileName)), m_folder(std::move(folder)), m_encodeOn(encodeOn)
    {
    }

    // The store file; resolved once and kept for the life of the store.
    const QString& filePath()
    {
        if (m_path.isEmpty())
            m_path = (m_folder.isEmpty() ? appDataDir() : m_folder) + QLatin1Char('/') + m_fileName;
        return m_path;
    }

    QCoro::Task<RecordList<T>> loadAll() override
    {
        const QString path = filePath();
        const QString name = m_fileName;
        const std::shared_ptr<std::atomic<qsizetype>> sizeHint = m_sizeHint;
        // A load that follows a save reads what that save wrote.
        co_await m_chain.idle();
        try {
            // Named first: GCC 12 destroys a capturing lambda written inside co_await twice.
            auto read = runOnWorker([path, name, sizeHint]() {
                qsizetype size = 0;
                RecordList<T> records = jsonstore::readRecords<T>(path, name, &size);
                sizeHint->store(size);
                return records;
            });
            RecordList<T> records = co_await std::move(read);
            m_readFailed = false;
            co_return records;
        } catch (...) {
            m_readFailed = true;
            throw;
        }
    }

    // Not a coroutine: the records are read here, before the caller goes on changing them.
    QCoro::Task<> saveAll(const RecordList<T>& records) override
    {
        const QString& path = filePath();
        if (m_readFailed)
            return refuse(path);
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(static_cast<size_t>(records.size()));
        for (const std::shared_ptr<T>& record : records)
            array.push_back(record->toJson());
        const auto encode = [sizeHint = m_sizeHint](const Json& json) {
            const qsizetype expected = sizeHint->load();
            QByteArray bytes = jsonwrite::dumpUtf8(json, expected + expected / 16);
            sizeHint->store(bytes.size());
            return bytes;
        };
        WriteChain::Produce produce;
        if (m_encodeOn == EncodeOn::Worker) {
            produce = [array = std::move(array), encode]() { return encode(array); };
        } else {
            QByteArray bytes = encode(array);
            // The objects are freed on the worker: that is a noticeable part of a large save.
            produce = [bytes = std::move(bytes), objects = std::make_shared<Json>(std::move(array))]() mutable {
                objects.reset();
                return bytes;
            };
        }
        return m_chain.write(path, std::move(produce));
    }

    QCoro::Task<> writesSettled() override { return m_chain.idle(); }

    // Test seam: runs on the worker before each write's text is made (a latch holds it back).
    void setBeforeWriteForTest(std::function<void()> hook) { m_chain.setBeforeProduceForTest(std::move(hook)); }

private:
    static QCoro::Task<> refuse(QString path) { throw StoreNotReadError(path); co_return; }

    QString m_fileName;
    QString m_folder;
    QString m_path;
    EncodeOn m_encodeOn;
    WriteChain m_chain;
    bool m_readFailed = false;
    // The length of the file as last read or written: large texts are made without regrowing.
    std::shared_ptr<std::atomic<qsizetype>> m_sizeHint = std::make_shared<std::atomic<qsizetype>>(0);
};
