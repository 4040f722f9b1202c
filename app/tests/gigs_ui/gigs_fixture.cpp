/*
 * Prepares the gigs tests: a library scope that plays through a fake engine, stage routes that log
 * their calls, and short ways to make songs and gigs. Songs and gigs are written through the
 * setlist controller, awaited and then fetched again by id, so a test works with what the
 * controller holds. A test has to call recordRoutes before it opens a route it wants logged.
 */
#include "gigs_fixture.h"

#include "support/await.h"

GigsTestScope::GigsTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase)
    : LibraryTestScope(dataDir, clock, lyricsBase)
{
    plugins.add<PlaybackEngine>(QStringLiteral("audio playback"), playback);
}

void GigsTestScope::recordRoutes()
{
    auto page = [](const QString& name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        return w;
    };
    // A null song or setlist is logged as "none", and the cues are joined by commas inside the
    // brackets.
    appRoutes.stageView = [this, page](std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
                              QStringList cues) -> QWidget* {
        log.calls << QStringLiteral("stageView %1 %2 %3 [%4]")
                         .arg(song ? song->id : QStringLiteral("none"), setlist ? setlist->id : QStringLiteral("none"),
                             rehearsal ? QStringLiteral("rehearsal") : QStringLiteral("show"), cues.join(QLatin1Char(',')));
        return page(QStringLiteral("stagePage"));
    };
    appRoutes.stageSettings = [this, page]() -> QWidget* {
        log.calls << QStringLiteral("stageSettings");
        return page(QStringLiteral("stageSettingsPage"));
    };
    appRoutes.songSearch = [this, page]() -> QWidget* {
        log.calls << QStringLiteral("songSearch");
        return page(QStringLiteral("songSearchPage"));
    };
    // Returns no page, unlike the routes above, so it only logs the call.
    appRoutes.livePerformance = [this](QWidget*, const QString& id, int index, const QString& title) {
        log.calls << QStringLiteral("livePerformance %1 %2 %3").arg(id).arg(index).arg(title);
    };
}

// The scope comes from a factory because it needs the data directory and clock that the base
// passes in; scopeAs then gives it back as its own type.
GigsTest::GigsTest(const QString& lyricsBase)
    : LibraryPageFixture(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10}),
          [lyricsBase](const QString& dataDir, Clock& clock) {
              return std::make_unique<GigsTestScope>(dataDir, clock, lyricsBase);
          })
    , scope(scopeAs<GigsTestScope>())
{
}

std::shared_ptr<Song> GigsTest::addSong(const QString& title, std::optional<qint64> seconds, std::optional<qint64> bpm,
    SongCategory category)
{
    auto song = std::make_shared<Song>(Song{.category = category, .title = title});
    song->durationSec = seconds;
    song->bpm = bpm;
    await(scope.setlistController->saveSong(song));
    return scope.setlistController->songById(song->id);
}

std::shared_ptr<Setlist> GigsTest::addGig(const QString& name, std::optional<LocalDateTime> date, QList<SetlistItem> rows,
    bool isTemplate)
{
    std::shared_ptr<Setlist> gig = await(scope.setlistController->createSetlist(name, isTemplate));
    // Without a date the details are left untouched.
    if (date)
        await(scope.setlistController->setGigDetails(gig, GigDetails{.date = date}));
    // Rows go in at 0, 1, 2 and so on, which keeps the order of the list.
    int i = 0;
    for (const SetlistItem& r : rows)
        await(scope.setlistController->insertItem(gig, i++, r));
    return scope.setlistController->setlistById(gig->id);
}

SetlistItem GigsTest::row(const std::shared_ptr<Song>& song, bool played)
{
    return SetlistItem{.songId = song->id, .played = played};
}

// At 20:00, so a gig on(3, 10) lies ten hours after the clock's start and is still to come that
// day.
LocalDateTime GigsTest::on(int month, int day, int year)
{
    return *LocalDateTime::fromFields({.year = year, .month = month, .day = day, .hour = 20});
}
