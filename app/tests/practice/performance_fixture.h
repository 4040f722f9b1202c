#pragma once

#include "features/practice/projects/performance_controller.h"

#include "core/app_log.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "data/audio_storage.h"
#include "data/pending_deletes.h"
#include "data/storage_error.h"
#include "data/trash_store.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>
#include <utility>

namespace demotest {

// Noon of a day in March 2026, local time.
inline LocalDateTime day(int d, int minute = 0)
{
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = d, .hour = 12, .minute = minute});
}

inline TrackPtr layer(const QString& id, const QString& fileName, const QString& name = {})
{
    return std::make_shared<DemoTrack>(DemoTrack{.id = id, .name = name.isEmpty() ? id : name, .fileName = fileName});
}

inline AudioAttachment take(const QString& id, const QString& fileName, const QString& label = {})
{
    return AudioAttachment{.id = id, .createdAt = day(1), .fileName = fileName, .durationMs = 4000, .label = label};
}

inline PerformanceProject demo(const QString& id, const QString& title = {}, QList<TrackPtr> tracks = {})
{
    return PerformanceProject{.id = id, .title = title, .tracks = std::move(tracks), .createdAt = day(1),
                              .updatedAt = day(1)};
}

template<class T>
QStringList idsOf(const QList<T>& records)
{
    QStringList ids;
    for (const auto& r : records) {
        if constexpr (requires { r->id; })
            ids.append(r->id);
        else
            ids.append(r.id);
    }
    return ids;
}

inline QStringList namesOf(const QList<TrackPtr>& tracks)
{
    QStringList names;
    for (const TrackPtr& t : tracks)
        names.append(t->name);
    return names;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The demo store in memory. Projects share their layers when copied, so every save is kept as
// the JSON text it would write and every load reads fresh records from that text. The next load
// or save can be made to fail, and loads can be held until released.
class DemoStore : public PerformanceRepository
{
public:
    void setRecords(const QList<PerformanceProject>& projects)
    {
        Json array = Json::array();
        for (const PerformanceProject& p : projects)
            array.push_back(p.toJson());
        m_text = array.dump();
    }
    // What a load reads: the records given, or the last save that landed.
    const std::string& text() const { return m_text; }
    // Every saveAll call, failed ones included, as JSON text.
    const QList<std::string>& saves() const { return m_saves; }
    QList<PerformanceProject> lastSaved() const
    {
        QList<PerformanceProject> out;
        if (!m_saves.isEmpty())
            for (const Json& j : Json::parse(m_saves.last()))
                out.append(PerformanceProject::fromJson(j));
        return out;
    }

    void failNextLoad(std::exception_ptr error) { m_loadError = std::move(error); }
    void failNextSave(std::exception_ptr error) { m_saveError = std::move(error); }
    void holdLoads() { m_holdLoads = true; }
    void releaseLoads()
    {
        m_holdLoads = false;
        for (auto& promise : std::exchange(m_heldLoads, {}))
            promise->finish();
    }

    QCoro::Task<RecordList<PerformanceProject>> loadAll() override
    {
        if (m_holdLoads) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QFuture<void> released = promise->future();
            m_heldLoads.append(std::move(promise));
            co_await released;
        }
        if (std::exception_ptr error = std::exchange(m_loadError, nullptr))
            std::rethrow_exception(error);
        RecordList<PerformanceProject> out;
        for (const Json& j : Json::parse(m_text))
            out.append(std::make_shared<PerformanceProject>(PerformanceProject::fromJson(j)));
        co_return out;
    }

    QCoro::Task<> saveAll(const RecordList<PerformanceProject>& records) override
    {
        Json array = Json::array();
        for (const ProjectPtr& p : records)
            array.push_back(p->toJson());
        m_saves.append(array.dump());
        if (std::exception_ptr error = std::exchange(m_saveError, nullptr))
            return fail(error);
        m_text = m_saves.last();
        return done();
    }

private:
    static QCoro::Task<> fail(std::exception_ptr error)
    {
        std::rethrow_exception(error);
        co_return;
    }
    static QCoro::Task<> done() { co_return; }

    std::string m_text = "[]";
    QList<std::string> m_saves;
    std::exception_ptr m_loadError;
    std::exception_ptr m_saveError;
    bool m_holdLoads = false;
    QList<std::shared_ptr<QPromise<void>>> m_heldLoads;
};

// A controller over an in-memory store that records every save, with the real recordings folder
// and trash of a temporary data folder, a clock that stands still unless moved, and the log.
class DemoTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        AppLog::resetForTest();
        AppLog::init(data());
    }
    void TearDown() override
    {
        setAtomicWriteFault({});
        AppLog::resetForTest();
    }

    PerformanceController& make()
    {
        controller = std::make_unique<PerformanceController>(store, audio, trash, clock);
        return *controller;
    }
    // Made and loaded with these demos in the file.
    PerformanceController& loaded(QList<PerformanceProject> projects = {})
    {
        store.setRecords(std::move(projects));
        make();
        await(controller->load());
        return *controller;
    }

    QString data() const { return home.dataDir(); }
    QString live(const QString& name) const { return data() + QStringLiteral("/recordings/") + name; }
    QString trashed(const QString& name) const { return data() + QStringLiteral("/trash/recordings/") + name; }
    // With the folder known, a deferred deletion is one step on a worker, which advance() waits for.
    void record(const QString& name, const QByteArray& bytes = "pcm")
    {
        writeFile(live(name), bytes);
        await(audio.folder());
    }

    // Moves the clock and lets every deletion that started finish its file work.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QStringList logLines(const QString& containing)
    {
        QStringList out;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (line.contains(containing))
                out.append(line);
        return out;
    }

    // The JSON of the last save, or "" when nothing was saved.
    std::string lastSave() const { return store.saves().isEmpty() ? std::string() : store.saves().last(); }
    std::string held() const
    {
        Json array = Json::array();
        for (const ProjectPtr& p : controller->heldProjects())
            array.push_back(p->toJson());
        return array.dump();
    }

    ManualClock clock{day(10)};
    AudioStorage audio{data(), clock};
    TrashStore trash{data(), clock};
    DemoStore store;
    std::unique_ptr<PerformanceController> controller;
};

} // namespace demotest
