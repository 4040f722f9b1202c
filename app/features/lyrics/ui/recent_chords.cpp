/*
 * Keeps the recent chords in memory, copies them to the preferences and emits changed() when the
 * list is replaced. Call setPreferences before ensureLoaded, since the first load counts as done
 * even with no preferences to read. Load before adding, because the load replaces the list
 * outright.
 */
#include "features/lyrics/ui/recent_chords.h"

#include "core/preferences.h"

RecentChords& RecentChords::instance()
{
    static RecentChords recent;
    return recent;
}

void RecentChords::setPreferences(Preferences* preferences) { m_preferences = preferences; }

QCoro::Task<> RecentChords::ensureLoaded()
{
    if (m_loaded)
        co_return;
    m_loaded = true;
    if (!m_preferences)
        co_return;
    m_chords = m_preferences->getStringList(QString::fromLatin1(kKey)).value_or(QStringList{});
    emit changed();
    co_return;
}

QCoro::Task<> RecentChords::add(QString chord)
{
    QStringList next{chord};
    for (const QString& old : std::as_const(m_chords)) {
        if (old != chord)
            next.append(old);
    }
    next = next.mid(0, kLimit);
    m_chords = next;
    emit changed();
    // The list in memory is already updated, so without preferences the chord still counts for
    // this run.
    if (QPointer<Preferences> preferences = m_preferences) {
        // Named, not temporaries of the awaited call: GCC 12 destroys those twice in a coroutine.
        const QString key = QString::fromLatin1(kKey);
        auto writing = preferences->setStringList(key, next);
        co_await std::move(writing);
    }
}

void RecentChords::reset()
{
    m_chords.clear();
    m_loaded = false;
    emit changed();
}
