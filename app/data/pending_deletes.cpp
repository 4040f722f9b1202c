/*
 * Keeps one clock timer per file name and asks the storage to delete the file when that timer
 * fires. Until then cancel, or the end of this object, stops the timer and the file stays.
 */
#include "data/pending_deletes.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "data/bare_name.h"

PendingDeletes::PendingDeletes(AudioStorage& storage, Clock& clock) : m_storage(storage), m_clock(clock) {}

PendingDeletes::PendingDeletes(AudioStorage& storage) : PendingDeletes(storage, Clock::instance()) {}

PendingDeletes::~PendingDeletes()
{
    // The callbacks capture this, so a timer left running would call into a destroyed object.
    for (const Clock::TimerId id : std::as_const(m_pending))
        m_clock.cancelTimer(id);
}

void PendingDeletes::schedule(const QStringList& fileNames)
{
    // All names are checked before any is scheduled, so a refused list changes nothing.
    for (const QString& name : fileNames)
        requireBareName(name);
    for (const QString& name : fileNames) {
        // A name listed twice has its first timer cancelled on the second pass, which leaves one
        // timer.
        if (const auto it = m_pending.constFind(name); it != m_pending.cend())
            m_clock.cancelTimer(*it);
        m_pending.insert(name, m_clock.startTimer(kDelayMs, [this, name] { fire(name); }));
    }
}

void PendingDeletes::cancel(const QStringList& fileNames)
{
    for (const QString& name : fileNames) {
        if (const auto it = m_pending.constFind(name); it != m_pending.cend()) {
            m_clock.cancelTimer(*it);
            m_pending.erase(it);
        }
    }
}

void PendingDeletes::fire(const QString& fileName)
{
    // From here on isPending is false and cancel can no longer stop the deletion.
    m_pending.remove(fileName);
    fireAndForget(m_storage.deleteFile(fileName));
}
