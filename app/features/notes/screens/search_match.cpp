/*
 * Explains a search hit and prepares its text for display. One function picks the source by a
 * fixed priority, another cuts a fitting line from the body, and a third splits text into plain
 * and highlighted pieces.
 */
#include "features/notes/screens/search_match.h"

#include <algorithm>

BestMatch bestMatch(const Note& note, const QString& albumLabel, const QString& query)
{
    const QString q = query.toLower();
    // The body outranks the other sources. An empty query is contained in any text, so it ends
    // here too.
    if (note.body.toLower().contains(q))
        return {QStringLiteral("CONCEPTS"), lineWithMatch(note.body, q)};
    if (note.plainLyrics().trimmed().toLower().contains(q) || note.lyrics.toLower().contains(q))
        return {QStringLiteral("LYRICS"), note.matchSnippet(query)};
    // An album match counts only when the title lacks the query; a title hit goes on to the tags
    // and then to SONG.
    if (albumLabel.toLower().contains(q) && !note.title.toLower().contains(q))
        return {QStringLiteral("ALBUM"), albumLabel};
    for (const QString& tag : note.tags)
        if (tag.contains(q, Qt::CaseInsensitive))
            return {QStringLiteral("TAG"), tag};
    // SONG needs some text to show: the body, else the lyrics, else the title.
    QString text = note.body.trimmed();
    if (text.isEmpty())
        text = note.plainLyrics().trimmed();
    if (text.isEmpty())
        text = note.title.trimmed();
    return {QStringLiteral("SONG"), text};
}

QString lineWithMatch(const QString& text, const QString& lowerQuery)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].toLower().contains(lowerQuery))
            continue;
        const QString a = lines[i].trimmed();
        const QString b = i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
        // The limit leaves out the separator: lines of 40 and 50 are joined into 93 characters,
        // while 41 and 50 give the first alone.
        if (!b.isEmpty() && a.size() + b.size() <= 90)
            return a + QStringLiteral(" · ") + b;
        return a;
    }
    // Reached, for example, when the query itself spans a line break: the whole text holds it but
    // no single line does.
    return text.trimmed();
}

QList<HighlightPiece> highlight(const QString& text, const QString& query, bool windowed)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return {{text, false}};
    QString shown = text;
    const qsizetype first = text.indexOf(q, 0, Qt::CaseInsensitive);
    if (windowed && first >= 0) {
        // A 5-unit match at 50 in a text of 200 keeps units 30 to 134, with an ellipsis on both
        // sides.
        qsizetype start = std::max<qsizetype>(0, first - 20);
        qsizetype end = std::min<qsizetype>(text.size(), first + q.size() + 80);
        if (start > 0 && text.at(start).isLowSurrogate())
            --start;
        if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate())
            ++end;
        shown = text.mid(start, end - start);
        if (start > 0)
            shown.prepend(QStringLiteral("…"));
        if (end < text.size())
            shown.append(QStringLiteral("…"));
    }
    QList<HighlightPiece> pieces;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = shown.indexOf(q, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            pieces << HighlightPiece{shown.mid(from, at - from), false};
        pieces << HighlightPiece{shown.mid(at, q.size()), true};
        // Searching resumes behind the match, so hits never overlap: "aa" in "aaa" gives a match
        // "aa" and a plain "a".
        from = at + q.size();
    }
    // Empty text still yields one empty piece, so the result always has an entry.
    if (from < shown.size() || pieces.isEmpty())
        pieces << HighlightPiece{shown.mid(from), false};
    return pieces;
}
