#pragma once

#include "core/clock.h"

#include <QHash>
#include <QString>
#include <QStringList>

class AudioStorage;

// Holds the deletion of removed recordings back for 12 s so the removal can still be undone.
// UI thread only. The storage and the clock must outlive this object, which drops its
// pending timers when it goes (the files then stay).
class PendingDeletes
{
public:
    static constexpr qint64 kDelayMs = 12000;

    PendingDeletes(AudioStorage& storage, Clock& clock);
    explicit PendingDeletes(AudioStorage& storage);
    ~PendingDeletes();
    PendingDeletes(const PendingDeletes&) = delete;
    PendingDeletes& operator=(const PendingDeletes&) = delete;

    // Deletes each recording 12 s from now; scheduling a pending name again restarts its wait.
    // Throws BareNameError, scheduling none of them, when a name is not a bare file name.
    void schedule(const QStringList& fileNames);
    // Keeps these recordings after all; names not pending are ignored.
    void cancel(const QStringList& fileNames);

    bool isPending(const QString& fileName) const { return m_pending.contains(fileName); }
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    void fire(const QString& fileName);

    AudioStorage& m_storage;
    Clock& m_clock;
    QHash<QString, Clock::TimerId> m_pending;
};
