// The controller commands: each loads the data folder through SetlistController first (with its
// repairs), then deletes or restores through it as the screens and the trash page do.

#include "tool_frame.h"

#include "core/clock.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/setlist_membership.h"

using namespace tool;

namespace {

// The controller over a data folder's stores and trash, loaded.
class Session
{
public:
    // Builds the stores first, then the controller on top of them, and returns only once the load
    // has finished, so a command always gets a loaded controller. An exception from the load
    // leaves the constructor, and the command ends before it touches a song or setlist.
    explicit Session(const QString& dataDir)
        : m_songs(dataDir), m_setlists(dataDir), m_trash(dataDir, Clock::instance()),
          m_controller(m_songs, m_setlists, m_trash, Clock::instance())
    {
        await(m_controller.load());
    }

    SetlistController& controller() { return m_controller; }
    TrashStore& trash() { return m_trash; }

    // Turns the controller's null for an unknown id into a Failure, so callers can pass the result
    // straight on without a check of their own; main() then prints the message and exits 1.
    std::shared_ptr<Song> song(const QString& id)
    {
        std::shared_ptr<Song> song = m_controller.songById(id);
        if (!song)
            throw Failure(QStringLiteral("no song with id %1").arg(id));
        return song;
    }

    std::shared_ptr<Setlist> setlist(const QString& id)
    {
        std::shared_ptr<Setlist> setlist = m_controller.setlistById(id);
        if (!setlist)
            throw Failure(QStringLiteral("no setlist with id %1").arg(id));
        return setlist;
    }

    // The trash entry of that id and type, as the trash page reads it.
    TrashEntry entry(const QString& id, const QString& type)
    {
        // Id and type must both match, so a song and a setlist sharing an id are told apart. The
        // first match in the list's order is returned by value, because the list itself is gone
        // once the loop ends.
        for (const TrashEntry& e : await(m_trash.list())) {
            if (e.entityId == id && e.type == type)
                return e;
        }
        throw Failure(QStringLiteral("no %1 with id %2 in the trash").arg(type, id));
    }

private:
    // The order of these members matters: they are constructed top to bottom and destroyed in
    // reverse, so the controller, which is built from the other three, is made last and goes
    // first.
    JsonSongRepository m_songs;
    JsonSetlistRepository m_setlists;
    TrashStore m_trash;
    SetlistController m_controller;
};

// A membership at index 3 of setlist "gig" whose row was played reads "gig:3:played"; several are
// joined by spaces.
QString membershipsText(const QList<SetlistMembership>& memberships)
{
    QStringList items;
    for (const SetlistMembership& m : memberships)
        items << QStringLiteral("%1:%2:%3").arg(m.setlistId).arg(m.index).arg(m.played ? u"played" : u"unplayed");
    return listOrNone(items);
}

// Constructing the Session is the whole work here; the rest prints the report of that load. The
// arguments are checked first because the load may already write to the folder.
int load(Args& args, const QString& dataDir)
{
    args.expectEnd();
    Session session(dataDir);
    const SetlistController& c = session.controller();
    const SetlistLoadReport& report = c.lastLoadReport();
    QStringList wrote;
    // Joined with a comma rather than a space, so that "wrote=songs,setlists" stays one field of
    // the space-separated line.
    if (report.wroteSongs)
        wrote << QStringLiteral("songs");
    if (report.wroteSetlists)
        wrote << QStringLiteral("setlists");
    printLine(QStringLiteral("songs=%1 setlists=%2 lrc=%3 rows=%4 wrote=%5")
                  .arg(c.heldSongs().size())
                  .arg(c.heldSetlists().size())
                  .arg(report.lrcSongs)
                  .arg(report.removedRows)
                  .arg(wrote.isEmpty() ? QStringLiteral("none") : wrote.join(u',')));
    return 0;
}

int deleteSong(Args& args, const QString& dataDir)
{
    const QString id = args.take("SONG");
    args.expectEnd();
    Session session(dataDir);
    // The song is looked up before the deletion starts, so an unknown id fails with nothing
    // deleted. The deletion answers the memberships that are printed.
    const QList<SetlistMembership> memberships = await(session.controller().deleteSong(session.song(id)));
    printLine(QStringLiteral("memberships=") + membershipsText(memberships));
    return 0;
}

// The song is rebuilt from the data of its trash entry, and its places in setlists come from the
// entry's extra part. The memberships printed are those read from the entry and handed to the
// controller, not an answer from the restore.
int restoreSong(Args& args, const QString& dataDir)
{
    const QString id = args.take("SONG");
    args.expectEnd();
    Session session(dataDir);
    const TrashEntry entry = session.entry(id, QStringLiteral("song"));
    const QList<SetlistMembership> memberships = membershipsFromExtra(entry.extra);
    await(session.controller().restoreSong(std::make_shared<Song>(Song::fromJson(entry.data)), memberships));
    printLine(QStringLiteral("memberships=") + membershipsText(memberships));
    return 0;
}

int deleteSetlist(Args& args, const QString& dataDir)
{
    const QString id = args.take("SETLIST");
    args.expectEnd();
    Session session(dataDir);
    await(session.controller().deleteSetlist(session.setlist(id)));
    // Reached only after the deletion has completed without an exception, so this line on stdout
    // means success.
    printLine(QStringLiteral("deleted=") + id);
    return 0;
}

int restoreSetlist(Args& args, const QString& dataDir)
{
    const QString id = args.take("SETLIST");
    args.expectEnd();
    Session session(dataDir);
    const TrashEntry entry = session.entry(id, QStringLiteral("setlist"));
    // Unlike a song, a setlist comes back from the entry's data alone; the extra part is not read.
    await(session.controller().restoreSetlist(std::make_shared<Setlist>(Setlist::fromJson(entry.data))));
    printLine(QStringLiteral("restored=") + id);
    return 0;
}

// The initializer runs before main() and puts the commands in the shared list; the bool exists
// only to trigger that call. The true in each row makes main() refuse the command without --data,
// so the functions above can rely on getting a folder.
const bool registered = addCommands({
    {QStringLiteral("load"), QString(), true, load},
    {QStringLiteral("delete-song"), QStringLiteral("SONG"), true, deleteSong},
    {QStringLiteral("restore-song"), QStringLiteral("SONG"), true, restoreSong},
    {QStringLiteral("delete-setlist"), QStringLiteral("SETLIST"), true, deleteSetlist},
    {QStringLiteral("restore-setlist"), QStringLiteral("SETLIST"), true, restoreSetlist},
});

} // namespace
