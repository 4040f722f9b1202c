#pragma once

#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;

// The two threads that make pictures ahead of the paint that shows them (shadows, backdrops). Their
// own: the global pool may be busy loading the library when the first frame needs them. Work still
// under way when the application quits is finished before it goes; work not begun is dropped.
QThreadPool& pictureWorkers();

// Whether a picture worker is still drawing (or has drawing queued).
bool pictureWorkersBusy();

// A picture made on pictureWorkers() as soon as what it shows is known (a widget's size is set a
// turn before its first paint), for the paint that needs it. The paint takes it only when it is
// finished: waiting for a worker (its wake-up, its fresh memory) could hold the UI thread longer than
// drawing the picture there, and a job no worker has begun then does nothing. make must own
// everything it reads. UI thread only.
template<class T>
class MadeAhead
{
public:
    MadeAhead() = default;
    explicit MadeAhead(std::function<T()> make) : m_claimed(std::make_shared<std::atomic_bool>(false))
    {
        m_job = QtConcurrent::run(&pictureWorkers(), [claimed = m_claimed, make = std::move(make)]() -> std::optional<T> {
            if (claimed->exchange(true))
                return std::nullopt;
            return make();
        });
    }

    // Makes the picture of key, in place of any other this one was making.
    void start(const QString& key, std::function<T()> make)
    {
        drop();
        *this = MadeAhead(std::move(make));
        m_key = key;
    }
    // Whether the picture of key is being made or waits to be taken.
    bool isMaking(const QString& key) const { return isPending() && key == m_key; }
    // The picture of key when a worker has finished it; else nothing. Whatever was made ahead is let go.
    std::optional<T> take(const QString& key)
    {
        if (key != m_key) {
            drop();
            return std::nullopt;
        }
        return take();
    }

    bool isPending() const { return m_claimed != nullptr; }
    bool isFinished() const { return m_claimed && m_job.isFinished(); }

    // The picture when a worker has finished it; else nothing, and the job is dropped.
    std::optional<T> take()
    {
        std::shared_ptr<std::atomic_bool> claimed = std::exchange(m_claimed, nullptr);
        QFuture<std::optional<T>> job = std::exchange(m_job, {});
        m_key.clear();
        if (!claimed)
            return std::nullopt;
        // A job no worker has begun will not run; one under way runs out, unread.
        if (!claimed->exchange(true) || !job.isFinished())
            return std::nullopt;
        return job.result();
    }

    // Not wanted any more: a worker that has not begun it skips it.
    void drop()
    {
        if (m_claimed)
            m_claimed->store(true);
        m_claimed = nullptr;
        m_job = {};
        m_key.clear();
    }

private:
    QString m_key;
    std::shared_ptr<std::atomic_bool> m_claimed;
    QFuture<std::optional<T>> m_job;
};
