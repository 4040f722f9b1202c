/*
 * Runs lyrics searches and keeps the saved chord versions, as coroutines that resume after network
 * or storage work. Each search takes a number from a shared counter and writes its outcome only
 * while that number is still the latest, so a slow older answer cannot overwrite a newer one.
 * Saving updates the list in memory and notifies before the write is awaited.
 */
#include "features/lyrics/lyrics_controller.h"

#include "core/clock.h"
#include "core/uuid.h"
#include "services/lyrics_api.h"

#include <QPointer>

#include <exception>

LyricsController::LyricsController(LyricsApi& api, Repository<FavouriteLyrics>& repository, Clock& clock,
    QObject* parent)
    : QObject(parent), m_api(api), m_repository(repository), m_clock(clock)
{
}

QCoro::Task<> LyricsController::search(QString query)
{
    const QString trimmed = query.trimmed();
    // Raised before the empty check, so that an empty query also makes a pending search outdated.
    const qint64 mine = ++m_generation;
    if (trimmed.isEmpty()) {
        m_results.clear();
        m_loading = false;
        m_error.reset();
        m_hasSearched = false;
        emit changed();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    m_hasSearched = true;
    emit changed();

    // The controller may be destroyed while the search is suspended; after each resumption this
    // pointer is tested before a member is touched.
    QPointer<LyricsController> self(this);
    std::exception_ptr unreadable;
    try {
        QList<LyricsHit> hits = co_await m_api.search(trimmed);
        if (!self)
            co_return;
        if (mine == m_generation) {
            m_results = std::move(hits);
            m_error.reset();
        }
    } catch (const LyricsException& e) {
        if (!self)
            co_return;
        if (mine == m_generation) {
            m_results.clear();
            m_error = e.message();
        }
    } catch (...) {
        if (!self)
            throw;
        // A proxy or portal page answering 200 must not leave the previous query's hits standing.
        if (mine == m_generation) {
            m_results.clear();
            m_error = LyricsApi::kFailedMessage;
        }
        // Held back until the state is updated and changed() emitted, so listeners see the failed
        // search before the task itself fails.
        unreadable = std::current_exception();
    }
    // An outdated search leaves the loading flag alone, since it now belongs to the newer one.
    if (mine == m_generation) {
        m_loading = false;
        emit changed();
    }
    if (unreadable)
        std::rethrow_exception(unreadable);
}

void LyricsController::clearSearch()
{
    m_results.clear();
    m_loading = false;
    m_error.reset();
    m_hasSearched = false;
    // Makes the answer of a search still under way outdated, or it would fill the cleared results
    // again.
    ++m_generation;
    emit changed();
}

QCoro::Task<> LyricsController::load()
{
    QPointer<LyricsController> self(this);
    RecordList<FavouriteLyrics> loaded = co_await m_repository.loadAll();
    if (!self)
        co_return;
    m_favourites.clear();
    m_favourites.append(loaded);
    emit changed();
}

std::shared_ptr<FavouriteLyrics> LyricsController::favouriteFor(const QString& artist, const QString& title) const
{
    // Both sides go through favouriteKey, so records match by key rather than by raw artist and
    // title; the first match wins.
    const QString key = favouriteKey(artist, title);
    for (const std::shared_ptr<FavouriteLyrics>& f : m_favourites)
        if (favouriteKey(f->artist, f->title) == key)
            return f;
    return nullptr;
}

QCoro::Task<FavouriteLyrics> LyricsController::saveChords(QString artist, QString title, QString lyrics,
    QString chordPro)
{
    std::shared_ptr<FavouriteLyrics> saved;
    if (const std::shared_ptr<FavouriteLyrics> found = favouriteFor(artist, title)) {
        // A new record takes the old one's slot, so anyone still holding the earlier pointer keeps
        // its old contents. The lyrics argument is used only when a new record is made.
        saved = std::make_shared<FavouriteLyrics>(found->copyWith(chordPro));
        for (std::shared_ptr<FavouriteLyrics>& slot : m_favourites)
            if (slot->id == found->id)
                slot = saved;
    } else {
        FavouriteLyrics made;
        made.id = newUuid();
        made.artist = artist;
        made.title = title;
        made.lyrics = lyrics;
        made.chordPro = chordPro;
        made.albumCoverUrl.reset();
        made.savedAt = m_clock.now();
        saved = std::make_shared<FavouriteLyrics>(std::move(made));
        m_favourites.append(saved);
    }
    emit changed();
    // The write gets its own copy of the list, because m_favourites may change while it is
    // suspended. After the await only the local record is read.
    const RecordList<FavouriteLyrics> all = m_favourites;
    co_await m_repository.saveAll(all);
    co_return FavouriteLyrics(*saved);
}
