#pragma once

#include "data/repository.h"
#include "models/favourite_lyrics.h"
#include "models/lyrics_hit.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;
class LyricsApi;

// The app's one lyrics search state and the user's saved chord versions of found lyrics. Only
// the latest search (or clear) changes the search state; every change ends with changed().
class LyricsController : public QObject
{
    Q_OBJECT
public:
    // api, repository and clock must outlive the controller.
    LyricsController(LyricsApi& api, Repository<FavouriteLyrics>& repository, Clock& clock,
        QObject* parent = nullptr);

    const QList<LyricsHit>& results() const { return m_results; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool hasSearched() const { return m_hasSearched; }
    qint64 generation() const { return m_generation; }
    // One list for the life of the controller; load replaces its contents.
    const RecordList<FavouriteLyrics>& favourites() const { return m_favourites; }

    // Callers start it and follow changed(). An answer that cannot be read ends the latest search
    // failed ("Search failed. Please try again.") and still fails the task.
    QCoro::Task<> search(QString query);
    void clearSearch();
    // Replaces the favourites with the stored ones; on failure they stay as they were.
    QCoro::Task<> load();
    std::shared_ptr<FavouriteLyrics> favouriteFor(const QString& artist, const QString& title) const;
    // Notifies, then writes the whole list; a failed write leaves the record in memory.
    QCoro::Task<FavouriteLyrics> saveChords(QString artist, QString title, QString lyrics, QString chordPro);

signals:
    void changed();

private:
    LyricsApi& m_api;
    Repository<FavouriteLyrics>& m_repository;
    Clock& m_clock;
    QList<LyricsHit> m_results;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_hasSearched = false;
    qint64 m_generation = 0;
    RecordList<FavouriteLyrics> m_favourites;
};
