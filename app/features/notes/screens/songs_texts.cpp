/*
 * Turns songs into the texts, counts and lists of the songs pages, without changing the notes it
 * is given. Songs pass from the controller through songsIn() into homeView(), which narrows them
 * to the listed ones and picks one to continue. The snippet, dot and meta helpers describe a
 * single song, while emptySongsText() words an empty list.
 */
#include "features/notes/screens/songs_texts.h"

#include "features/lyrics/chord_markup.h"
#include "kit/ui/formatting.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString displayTitle(const Note& note)
{
    const QString title = note.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled song") : title;
}

QString songCount(int n) { return n == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(n); }

QString albumCardCount(int n) { return n == 0 ? QStringLiteral("Empty") : songCount(n); }

QString withoutBracketTokens(const QString& text)
{
    // Static, so the pattern is compiled once. A "[" without a closing "]" stays in the text:
    // "[Am]Hello [G" becomes "Hello [G".
    static const QRegularExpression token(QStringLiteral("\\[[^\\]]*\\]"));
    QString out = text;
    return out.remove(token);
}

QString noteCardSnippet(const Note& note)
{
    if (!note.body.trimmed().isEmpty())
        return note.body.trimmed();
    return withoutBracketTokens(note.lyrics).trimmed();
}

QString continueSnippet(const Note& note)
{
    if (!note.lyrics.trimmed().isEmpty())
        return withoutBracketTokens(note.lyrics).trimmed();
    return note.body.trimmed();
}

// Keeps the content at most 920 wide and centred, with at least 20 at the sides: width 1400 gives
// 240, width 900 gives 20.
double sidePad(double width) { return std::max(20.0, (width - 920) / 2); }

int songColumns(double width)
{
    // Measured with the same padding the lists use. A page 960 wide leaves 920 and gets two
    // columns; at 959 the 919 left holds one.
    const double available = width - 2 * sidePad(width);
    return std::clamp(int(std::floor(available / 460)), 1, 3);
}

QList<StepDot> stepDots(const Note& note, bool hasDemo, bool onGig)
{
    return {
        {QStringLiteral("Words"), !note.lyrics.trimmed().isEmpty() || !note.body.trimmed().isEmpty()},
        {QStringLiteral("Chords"), hasChordMarkers(note.lyrics)},
        {QStringLiteral("Audio"), !note.attachments.isEmpty()},
        {QStringLiteral("Demo"), hasDemo},
        {QStringLiteral("Gig"), onGig},
    };
}

QString songCardMeta(const Note& note, const std::optional<QString>& albumName)
{
    QStringList parts{formatTimestamp(note.updatedAt)};
    // The key is optional and may also be set but empty; both leave the part out, so no bare "Key
    // " or doubled separator appears.
    if (note.key && !note.key->isEmpty())
        parts << QStringLiteral("Key ") + *note.key;
    if (albumName)
        parts << *albumName;
    return parts.join(QStringLiteral(" · "));
}

RecordList<Note> songsIn(const RecordList<Note>& notes, const std::optional<QString>& albumId)
{
    if (!albumId)
        return notes;
    RecordList<Note> out;
    const bool singles = *albumId == kUnfiledId;
    // A song without an album has no folderId, so Singles must test for its absence; comparing
    // with kUnfiledId would match no such song.
    for (const auto& note : notes)
        if (singles ? !note->folderId : note->folderId == albumId)
            out << note;
    return out;
}

HomeView homeView(const NotesController& notes, const std::optional<QString>& albumId, StatusFilter filter,
    const QString& query)
{
    HomeView view;
    const RecordList<Note> all = notes.notes();
    view.scoped = songsIn(all, albumId);
    view.finished = int(std::count_if(view.scoped.begin(), view.scoped.end(), [](const auto& n) { return n->finished; }));
    if (!query.trimmed().isEmpty()) {
        // A typed query replaces both the album and the status filter for the list, while scoped
        // and finished go on describing the chosen album.
        view.visible = notes.searchNotes(query);
    } else {
        for (const auto& note : view.scoped) {
            if (filter == StatusFilter::finished && !note->finished)
                continue;
            if (filter == StatusFilter::working && note->finished)
                continue;
            view.visible << note;
        }
    }
    if (filter != StatusFilter::finished) {
        for (const auto& note : view.visible) {
            if (note->finished || note->isEmpty())
                continue;
            // Keeps the latest updatedAt among unfinished songs with content. The strict
            // comparison leaves the earlier listed song in place when two times are equal.
            if (!view.continueSong || view.continueSong->updatedAt < note->updatedAt)
                view.continueSong = note;
        }
    }
    return view;
}

PanelText emptySongsText(StatusFilter filter, bool hasSongs, bool isSingles, const std::optional<QString>& albumName,
    bool albumIsEmpty)
{
    // The checks run from the widest cause to the narrowest: no songs at all, then an empty album,
    // then a filter that hides what the album holds.
    if (!hasSongs)
        return {QStringLiteral("Write your first song"),
            QStringLiteral("Jot down anything — a lyric line, a hum into the mic, a chord — and shape it into a song. "
                           "Then demo it in the Studio and play it at your gigs.")};
    if (isSingles && albumIsEmpty)
        return {QStringLiteral("No singles right now"),
            QStringLiteral("Every song is filed in an album. New songs land here until you file them.")};
    if (albumName && albumIsEmpty)
        return {QStringLiteral("Nothing in “") + *albumName + QStringLiteral("” yet"),
            QStringLiteral("Long-press any song to select and move it here — or hit New song to start one right in "
                           "this album.")};
    switch (filter) {
    case StatusFilter::finished:
        return {QStringLiteral("No finished songs yet"),
            QStringLiteral("When a song feels done, mark it finished — it stays editable, this just keeps your "
                           "workbench clear.")};
    case StatusFilter::working:
        return {QStringLiteral("Nothing in progress here"),
            QStringLiteral("Every song is finished — or it’s time to start a new one.")};
    case StatusFilter::all:
        break;
    }
    return {QStringLiteral("Nothing here"), QStringLiteral("Try a different album or status filter.")};
}
