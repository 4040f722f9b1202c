#pragma once

#include "platform/playback/fake_playback_engine.h"
#include "support/library_page_fixture.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// What a route was asked to open, as text: "stageView <songId> <setlistId|none> <rehearsal> <cues>".
struct RouteLog {
    QStringList calls;
};

// The gigs side's scope: the library's, with playback on the fake engine so that tiles play
// without a device; the routes of other areas record their calls and open small pages.
class GigsTestScope final : public LibraryTestScope
{
public:
    // lyricsBase: the lyrics service to ask (a local test server); none by default.
    GigsTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase = {});

    // Fills the stage routes with recorders.
    void recordRoutes();

    RouteLog log;
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
};

// The page test over the gigs scope, the manual clock at 2026-03-10 10:00.
class GigsTest : public LibraryPageFixture
{
protected:
    explicit GigsTest(const QString& lyricsBase = {});

    // Library and gigs made through the controller.
    std::shared_ptr<Song> addSong(const QString& title, std::optional<qint64> seconds = std::nullopt,
        std::optional<qint64> bpm = std::nullopt, SongCategory category = SongCategory::mySongs);
    std::shared_ptr<Setlist> addGig(const QString& name, std::optional<LocalDateTime> date = std::nullopt,
        QList<SetlistItem> rows = {}, bool isTemplate = false);
    static SetlistItem row(const std::shared_ptr<Song>& song, bool played = false);
    // Noon of a day of 2026 (local time).
    static LocalDateTime on(int month, int day, int year = 2026);

    GigsTestScope& scope;
};
