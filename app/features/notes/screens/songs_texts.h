#pragma once

#include "features/notes/notes_controller.h"
#include "models/note.h"

#include <QList>
#include <QString>

#include <optional>

// The album choice meaning the songs without an album.
inline const QString kUnfiledId = QStringLiteral("__unfiled__");

enum class Shelf { mine, covers };
enum class StatusFilter { all, working, finished };

// "Untitled song" for a blank title, else the trimmed title.
QString displayTitle(const Note& note);
// "1 song", else "<n> songs".
QString songCount(int n);
// "Empty" for none, else songCount.
QString albumCardCount(int n);
// The text with every "[" … "]" token taken out.
QString withoutBracketTokens(const QString& text);
// The album cards' snippet: the body when it has words, else the lyrics without bracket tokens.
QString noteCardSnippet(const Note& note);
// The continue card's snippet: the lyrics without bracket tokens when there are lyrics, else the body.
QString continueSnippet(const Note& note);

// Side padding of the songs home's lists for a page width, and the song card columns.
double sidePad(double width);
int songColumns(double width);

struct StepDot {
    QString label;
    bool done = false;
};
// Words, Chords, Audio, Demo, Gig.
QList<StepDot> stepDots(const Note& note, bool hasDemo, bool onGig);
// When it changed, "Key <key>" and the album, joined by " · ".
QString songCardMeta(const Note& note, const std::optional<QString>& albumName);

// What the My songs shelf shows for an album choice (nullopt: all; kUnfiledId: Singles), a status
// filter and a query.
struct HomeView {
    RecordList<Note> scoped; // the album's songs, whatever the filter and query
    int finished = 0; // finished songs among scoped
    RecordList<Note> visible; // what the list shows
    std::shared_ptr<Note> continueSong; // none while filtering finished songs or nothing qualifies
};
HomeView homeView(const NotesController& notes, const std::optional<QString>& albumId, StatusFilter filter,
    const QString& query);
// The songs of an album choice, in notes() order.
RecordList<Note> songsIn(const RecordList<Note>& notes, const std::optional<QString>& albumId);

struct PanelText {
    QString title;
    QString message;
};
// The panel shown on My songs when nothing is listed and no query is typed.
PanelText emptySongsText(StatusFilter filter, bool hasSongs, bool isSingles, const std::optional<QString>& albumName,
    bool albumIsEmpty);
