#pragma once

#include "core/local_date_time.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Clock;
class Preferences;

// What reset answers, for its undo: the clock as it was.
struct ShowClockRecord {
    qint64 accumMs = 0;
    QString setlistId{}; // "" when no gig was attached
    std::optional<LocalDateTime> startedAt{};

    bool operator==(const ShowClockRecord&) const = default;
};

// The show clock: how long a gig has been running, one gig at a time. Each gig's clock lives in
// the preferences ("runclock.<id>.accum": milliseconds of finished stretches; "runclock.<id>.start":
// epoch milliseconds of the running stretch's start, absent while paused), so it keeps counting
// while no screen shows it and while the app is closed. revision() goes up by one after every
// change so clock views redraw. One per process; UI thread only.
class ShowClock : public QObject
{
    Q_OBJECT
public:
    explicit ShowClock(Preferences& preferences, Clock& clock, QObject* parent = nullptr);

    int revision() const { return m_revision; }
    std::optional<QString> setlistId() const { return m_setlistId; }
    bool isFor(const QString& setlistId) const { return m_setlistId == setlistId; }
    bool isRunning() const { return m_setlistId && m_startedAt; }
    // None without an attached gig; else the finished stretches plus the running one so far.
    std::optional<std::chrono::microseconds> elapsed() const;

    // Attaches the gig, loading its stored clock when another gig (or none) was attached; bumps
    // in every case. The previous gig's clock keeps running in storage.
    QCoro::Task<> attach(QString setlistId);
    // attach, then start when paused; a running clock keeps its first start.
    QCoro::Task<> attachAndStart(QString setlistId);
    // The ones below bump once their write is done. Without an attached gig start and pause do
    // nothing; reset writes nothing but still bumps.
    QCoro::Task<> start();
    QCoro::Task<> pause();
    QCoro::Task<> toggle();
    QCoro::Task<ShowClockRecord> reset();
    // Writes the record under its gig's keys and takes it over when that gig is attached; a
    // record without a gig does nothing.
    QCoro::Task<> restore(ShowClockRecord record);

    static QString accumKey(const QString& setlistId);
    static QString startKey(const QString& setlistId);

signals:
    void revisionChanged(int revision);

private:
    QCoro::Task<> save(QString setlistId, qint64 accumMs, std::optional<LocalDateTime> startedAt);
    void bump();

    Preferences& m_preferences;
    Clock& m_clock;
    std::optional<QString> m_setlistId;
    qint64 m_accumMs = 0;
    std::optional<LocalDateTime> m_startedAt;
    int m_revision = 0;
};

// "m:ss" with whole minutes never folded into hours (0:05, 12:34, 75:00); below zero reads 0:00.
QString formatClock(std::chrono::microseconds elapsed);
