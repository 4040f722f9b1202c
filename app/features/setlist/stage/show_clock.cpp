/*
 * Keeps a gig's running time as finished milliseconds plus the start of the current stretch,
 * mirrored in two preference keys. Nothing ticks here: elapsed() works the time out from the clock
 * when asked. start, pause and reset change the members before awaiting the write, so readers see
 * the new state at once, while restore writes first and then updates them. The revision goes up
 * last, which is what tells views to read again.
 */
#include "features/setlist/stage/show_clock.h"

#include "core/clock.h"
#include "core/preferences.h"

namespace {

// Milliseconds since the epoch, rounded down also before 1970.
qint64 floorMilliseconds(const LocalDateTime& t)
{
    const qint64 us = t.microsecondsSinceEpoch();
    // Plain division rounds towards zero; for -1500 this gives -(2499 / 1000) = -2 instead of -1.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

} // namespace

ShowClock::ShowClock(Preferences& preferences, Clock& clock, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock)
{
}

QString ShowClock::accumKey(const QString& setlistId)
{
    return QStringLiteral("runclock.") + setlistId + QStringLiteral(".accum");
}

QString ShowClock::startKey(const QString& setlistId)
{
    return QStringLiteral("runclock.") + setlistId + QStringLiteral(".start");
}

std::optional<std::chrono::microseconds> ShowClock::elapsed() const
{
    if (!m_setlistId)
        return std::nullopt;
    std::chrono::microseconds total = std::chrono::milliseconds(m_accumMs);
    if (m_startedAt)
        total += std::chrono::microseconds(m_clock.now().microsecondsSinceEpoch() - m_startedAt->microsecondsSinceEpoch());
    return total;
}

QCoro::Task<> ShowClock::attach(QString setlistId)
{
    // Attaching the same gig again keeps the members, since storage may still lag behind them
    // while a write is pending.
    if (m_setlistId != setlistId) {
        m_setlistId = setlistId;
        m_accumMs = m_preferences.getInt(accumKey(setlistId)).value_or(0);
        const std::optional<qint64> start = m_preferences.getInt(startKey(setlistId));
        m_startedAt = start ? std::optional(LocalDateTime::fromMillisecondsSinceEpoch(*start)) : std::nullopt;
    }
    bump();
    co_return;
}

QCoro::Task<> ShowClock::attachAndStart(QString setlistId)
{
    co_await attach(setlistId);
    if (!m_startedAt)
        co_await start();
}

QCoro::Task<> ShowClock::start()
{
    if (!m_setlistId || m_startedAt)
        co_return;
    // Set before the wait, so a second start() arriving during the write returns early and the
    // first start time stands.
    m_startedAt = m_clock.now();
    co_await save(*m_setlistId, m_accumMs, m_startedAt);
    bump();
}

QCoro::Task<> ShowClock::pause()
{
    if (!m_setlistId || !m_startedAt)
        co_return;
    // elapsed() has to be read before m_startedAt is cleared, or the running stretch would be
    // lost. Parts of a millisecond are dropped: 60000 ms finished plus 1.2345 s running gives
    // 61234.
    m_accumMs = std::chrono::duration_cast<std::chrono::milliseconds>(*elapsed()).count();
    m_startedAt.reset();
    co_await save(*m_setlistId, m_accumMs, std::nullopt);
    bump();
}

QCoro::Task<> ShowClock::toggle()
{
    if (m_startedAt)
        co_await pause();
    else
        co_await start();
}

QCoro::Task<ShowClockRecord> ShowClock::reset()
{
    // Copied before the members are cleared, so that restore() can bring back a running clock with
    // its original start.
    const ShowClockRecord record{m_accumMs, m_setlistId.value_or(QString()), m_startedAt};
    m_accumMs = 0;
    m_startedAt.reset();
    if (m_setlistId)
        co_await save(*m_setlistId, 0, std::nullopt);
    bump();
    co_return record;
}

QCoro::Task<> ShowClock::restore(ShowClockRecord record)
{
    if (record.setlistId.isEmpty())
        co_return;
    co_await save(record.setlistId, record.accumMs, record.startedAt);
    // Checked after the wait because another gig may have been attached meanwhile; its members
    // must not take over this record.
    if (isFor(record.setlistId)) {
        m_accumMs = record.accumMs;
        m_startedAt = record.startedAt;
    }
    bump();
}

QCoro::Task<> ShowClock::save(QString setlistId, qint64 accumMs, std::optional<LocalDateTime> startedAt)
{
    if (setlistId.isEmpty())
        co_return;
    co_await m_preferences.setInt(accumKey(setlistId), accumMs);
    // The start key's presence is what marks a clock as running when it is loaded, so a paused one
    // has to remove it rather than store 0.
    if (startedAt)
        co_await m_preferences.setInt(startKey(setlistId), floorMilliseconds(*startedAt));
    else
        co_await m_preferences.remove(startKey(setlistId));
}

void ShowClock::bump()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

QString formatClock(std::chrono::microseconds elapsed)
{
    // A start later than the present reading gives a negative span, held at 0 here so the
    // remainder below cannot be negative.
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}
