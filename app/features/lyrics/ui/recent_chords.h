#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

class Preferences;

// The last eight chords picked, most recent first, kept under "chords.recent" so they survive a
// restart. One per process; the app gives it its preferences at start. UI thread only.
class RecentChords final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimit = 8;
    static constexpr const char* kKey = "chords.recent";

    static RecentChords& instance();

    void setPreferences(Preferences* preferences);
    // Loads the list once per process; a second call while loading returns at once.
    QCoro::Task<> ensureLoaded();
    // The chord goes to the front, any older copy goes, the list keeps its first eight.
    QCoro::Task<> add(QString chord);
    const QStringList& chords() const { return m_chords; }

    // Tests: forget the list and the loaded flag.
    void reset();

signals:
    void changed();

private:
    RecentChords() = default;

    QPointer<Preferences> m_preferences;
    QStringList m_chords;
    bool m_loaded = false;
};
