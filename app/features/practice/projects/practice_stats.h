#pragma once

#include "core/json_read.h"
#include "core/local_date_time.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;
class Preferences;

// One project's practice on one local calendar day.
struct PracticeEntry {
    QDate day{};
    QString projectId{};
    // The project's title at the latest practice of that day.
    QString title{};
    qint64 seconds = 0;

    // {"d":"2026-3-7","p":…,"t":…,"s":…}; nullopt when the object cannot be read.
    static std::optional<PracticeEntry> fromJson(const Json& obj);
    Json toJson() const;

    bool operator==(const PracticeEntry&) const = default;
};

// One of the most practised projects.
struct PracticeSong {
    QString title{};
    qint64 minutes = 0;

    bool operator==(const PracticeSong&) const = default;
};

// The practice log: seconds rehearsed per project and local day, kept under "practice.log" in the
// preferences, with its streak and daily figures. Days step back by calendar day, so a change of
// daylight-saving time never skips or doubles one. UI thread only.
class PracticeStats : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMinimumSeconds = 30;
    // Entries whose day starts more than this before today's start are dropped by add.
    static constexpr qint64 kRetentionSeconds = 366LL * 86400;

    // Reads the stored log at once; an unreadable one gives the entries read before the fault.
    PracticeStats(Preferences& preferences, Clock& clock, QObject* parent = nullptr);

    // Below 30 s nothing happens. Notifies, then stores the whole log; completes when stored.
    QCoro::Task<> add(QString projectId, qint64 seconds, QString title);

    // Consecutive practised days ending today, or yesterday while today has none yet.
    int currentStreak() const;
    // Practised days among today and the 6 before it.
    int daysPracticedInLast() const;
    // Minutes per day over all projects, oldest first, today last; n ≤ 0 gives none.
    QList<qint64> dailyMinutes(int n) const;
    // The three most practised projects over the whole log; ties keep log order.
    QList<PracticeSong> topSongs() const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<PracticeEntry>& entries() const { return m_entries; }

    // The local calendar date of an instant.
    static QDate dayOf(const LocalDateTime& instant);

signals:
    void changed();

private:
    QDate today() const;

    Preferences& m_preferences;
    Clock& m_clock;
    QList<PracticeEntry> m_entries;
};
