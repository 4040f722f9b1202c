#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class NotesController;
class PerformanceController;
class SetlistController;
class ToolLookup;
struct Setlist;

// One row of the search page: what it shows and what a click on it does.
struct SearchRow {
    QString title;
    QString subtitle; // blank: none
    QString icon;
    std::function<void()> run{};
    // A subtitle worked out only when the row is shown (a song's snippet); set instead of subtitle.
    std::function<QString()> subtitleLater{};

    QString subtitleText() const { return subtitleLater ? subtitleLater() : subtitle; }
};

struct SearchSection {
    QString title;
    QString icon;
    QList<SearchRow> rows;
};

// One of the fixed quick actions; matches when its lower-cased title or its keywords contain q.
struct SearchAction {
    QString id; // "newSong", "recordSong", "newDemo", "stageSettings", "settings"
    QString title;
    QString keywords;
    QString icon;

    bool matches(const QString& q) const;
};
const QList<SearchAction>& searchActions();

// What the sections draw from, and what their rows do when clicked.
struct SearchSources {
    const NotesController* notes = nullptr;
    const SetlistController* setlists = nullptr;
    const PerformanceController* performances = nullptr;
    const ToolLookup* tools = nullptr;
    std::function<void(const QString& actionId)> runAction{};
    std::function<void(const QString& toolId)> openTool{};
    std::function<void(const QString& noteId)> openSong{};
    std::function<void(const QString& songId)> openLiveSong{};
    std::function<void(const QString& setlistId)> openSetlist{};
    std::function<void(const QString& projectId)> openDemo{};
};

// "Main Hall · Dec 13, 2026" from the trimmed venue and the date; else the row count in songs.
QString gigSubtitle(const Setlist& setlist);

// The sections for rawQuery, in page order, leaving out those without rows; none for a blank
// query.
QList<SearchSection> searchEverything(const QString& rawQuery, const SearchSources& sources);
