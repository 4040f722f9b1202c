/*
 * Builds the result list of the app-wide search from fixed actions and whichever sources the
 * caller supplies. searchEverything() normalises the query once, collects matching rows per source
 * and appends the non-empty groups in a fixed order. Each row carries its texts and a callback
 * with its own copy of the id and handler, so choosing a row needs nothing from the search call
 * itself. The helpers supply fallback titles, counts and gig subtitles.
 */
#include "features/shell/global_search.h"

#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/tool_lookup.h"

#include <QDate>
#include <QLocale>

namespace {

// Plural by adding "s", so it suits only nouns formed that way: 0 gives "0 songs", 1 gives "1
// song".
QString counted(qsizetype n, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

// Expects q trimmed and in lower case, as searchEverything() prepares it; only the tool's own
// texts are lowered here.
bool toolMatches(const ToolInfo& tool, const QString& q)
{
    for (const QString* text : {&tool.title, &tool.shortTitle, &tool.subtitle, &tool.categoryLabel})
        if (text->toLower().contains(q))
            return true;
    // Typing "too", "tool" or "tools" lists every tool. Shorter input such as "to" must match a
    // tool's own text, or two letters would bring up the whole list.
    return q.size() >= 3 && QStringLiteral("tools").startsWith(q);
}

QString orUntitled(const QString& text, const char* untitled)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(untitled) : trimmed;
}

} // namespace

// Only the title is lowered, so keywords have to be written in lower case. They are searched as
// one string: "mic" finds "Record a song", and "song write" matches across two words of "New
// song".
bool SearchAction::matches(const QString& q) const { return title.toLower().contains(q) || keywords.contains(q); }

const QList<SearchAction>& searchActions()
{
    // Built on the first call and kept, so the returned reference stays valid. The order here is
    // the order of the rows, and each id is what runAction receives.
    static const QList<SearchAction> actions{
        {QStringLiteral("newSong"), QStringLiteral("New song"), QStringLiteral("new song write idea create start"),
            QStringLiteral("edit_note")},
        {QStringLiteral("recordSong"), QStringLiteral("Record a song"), QStringLiteral("record voice mic capture idea"),
            QStringLiteral("mic")},
        {QStringLiteral("newDemo"), QStringLiteral("New demo"), QStringLiteral("new demo studio record track"),
            QStringLiteral("equalizer")},
        {QStringLiteral("stageSettings"), QStringLiteral("Stage settings"),
            QStringLiteral("stage settings teleprompter scroll dark chord size pedal"), QStringLiteral("tune")},
        {QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settings options backup theme account"),
            QStringLiteral("settings")},
    };
    return actions;
}

QString gigSubtitle(const Setlist& setlist)
{
    QStringList parts;
    if (const QString venue = setlist.venue.trimmed(); !venue.isEmpty())
        parts << venue;
    if (setlist.date) {
        // Converted to local time first, so the day shown is the user's calendar day. The fixed
        // locale keeps the month names English whatever the system language.
        const LocalDateTime::Fields f = setlist.date->toLocal().fields();
        parts << QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(f.year, f.month, f.day), QStringLiteral("MMM d, yyyy"));
    }
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" · "));
    // Used only when there is neither a venue nor a date: a setlist with 3 items then reads "3
    // songs".
    return counted(setlist.items.size(), QStringLiteral("song"));
}

QList<SearchSection> searchEverything(const QString& rawQuery, const SearchSources& sources)
{
    // The checks made here use this normalised form, while the notes and setlists controllers get
    // the raw query for their own searches.
    const QString q = rawQuery.trimmed().toLower();
    QList<SearchSection> sections;
    if (q.isEmpty())
        return sections;
    // Groups without rows are dropped, so no bare heading appears. The order of the add() calls is
    // the order of the sections.
    auto add = [&sections](const char* title, const char* icon, QList<SearchRow> rows) {
        if (!rows.isEmpty())
            sections.append({QString::fromUtf8(title), QString::fromUtf8(icon), std::move(rows)});
    };

    QList<SearchRow> actions;
    // Handler and id are captured by value, so the row doesn't depend on sources staying alive. An
    // unset handler makes the row do nothing when chosen.
    for (const SearchAction& action : searchActions())
        if (action.matches(q))
            actions.append({action.title, {}, action.icon, [run = sources.runAction, id = action.id]() {
                                if (run)
                                    run(id);
                            }});
    add("Actions", "bolt", std::move(actions));

    QList<SearchRow> tools;
    // A null source simply contributes no rows; the same holds for the other sources below.
    if (sources.tools)
        for (const ToolInfo& tool : sources.tools->allTools())
            if (toolMatches(tool, q))
                tools.append({tool.title, tool.subtitle, tool.iconName, [open = sources.openTool, id = tool.id]() {
                                  if (open)
                                      open(id);
                              }});
    add("Tools", "handyman", std::move(tools));

    QList<SearchRow> songs;
    // The subtitle stays empty and the last function works out the matching snippet when it is
    // called, so building the list doesn't do that for each note.
    if (sources.notes)
        for (const auto& note : sources.notes->searchNotes(rawQuery))
            songs.append({orUntitled(note->title, "Untitled song"), {}, QStringLiteral("lyrics"),
                [open = sources.openSong, id = note->id]() {
                    if (open)
                        open(id);
                },
                [note, rawQuery]() { return note->matchSnippet(rawQuery); }});
    add("Songs", "lyrics", std::move(songs));

    QList<SearchRow> liveSongs;
    QList<SearchRow> setlists;
    if (sources.setlists) {
        for (const auto& song : sources.setlists->searchSongs(rawQuery))
            liveSongs.append({song->title, song->artist, QStringLiteral("play_arrow"),
                [open = sources.openLiveSong, id = song->id]() {
                    if (open)
                        open(id);
                }});
        // Filtered here by name, venue and notes. A hit in the notes alone gives a row whose title
        // and subtitle may not contain the query.
        for (const auto& setlist : sources.setlists->setlists())
            if (setlist->name.toLower().contains(q) || setlist->venue.toLower().contains(q)
                || setlist->notes.toLower().contains(q))
                setlists.append({orUntitled(setlist->name, "Untitled setlist"), gigSubtitle(*setlist),
                    QStringLiteral("queue_music"), [open = sources.openSetlist, id = setlist->id]() {
                        if (open)
                            open(id);
                    }});
    }
    add("Live songs", "library_music", std::move(liveSongs));
    add("Setlists", "queue_music", std::move(setlists));

    QList<SearchRow> demos;
    // Matches title or artist, while the subtitle shows the number of tracks, such as "1 layer"
    // for a single one.
    if (sources.performances)
        for (const auto& project : sources.performances->projects())
            if (project->title.toLower().contains(q) || project->artist.toLower().contains(q))
                demos.append({orUntitled(project->title, "Untitled demo"), counted(project->tracks.size(), QStringLiteral("layer")),
                    QStringLiteral("equalizer"), [open = sources.openDemo, id = project->id]() {
                        if (open)
                            open(id);
                    }});
    add("Demos", "equalizer", std::move(demos));
    return sections;
}
