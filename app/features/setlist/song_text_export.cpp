#include "features/setlist/song_text_export.h"

#include "features/lyrics/chord_markup.h"
#include "features/setlist/song_length.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// CR LF becomes LF; a lone CR stays.
QStringList lyricLines(const QString& lyrics)
{
    QString text = lyrics;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(u'\n');
}

bool hasKey(const Song& song)
{
    return song.songKey && !song.songKey->trimmed().isEmpty();
}

// One lyric line with inline chords as a chord line (maybe empty) and a lyric line.
void splitChords(const QString& line, QString& chords, QString& words)
{
    static const QRegularExpression inlineChord(QStringLiteral("\\[([^\\]\\n]*)\\]"));
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = inlineChord.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words += QStringView(line).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString content = m.captured(1).trimmed();
        if (content.isEmpty())
            continue;
        if (!isChordSymbol(content)) {
            words += m.capturedView(0);
            continue;
        }
        if (chords.size() < words.size())
            chords += QString(words.size() - chords.size(), u' ');
        else if (!chords.isEmpty())
            chords += u' ';
        chords += content;
    }
    words += QStringView(line).mid(last);
}

// Whether a reader could take the character for the end of the line.
bool breaksLine(char16_t c)
{
    return (c < 0x20 && c != u'\t') || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A directive's value as one line a ChordPro reader reads back as the same text: line breaks
// and other controls, the closing brace and the backslash itself become \uXXXX escapes, the
// format's own way to write any character. Everything else stays as typed.
QString directiveValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (breaksLine(u) || u == u'}' || u == u'\\')
            out += QStringLiteral("\\u") + QStringLiteral("%1").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString directive(const char* name, const QString& value)
{
    return QStringLiteral("{") + QLatin1String(name) + QStringLiteral(": ") + directiveValue(value) + u'}';
}

} // namespace

QString songToChordPro(const Song& song)
{
    QString out = directive("title", song.title.trimmed()) + u'\n';
    const QString artist = song.artist.trimmed();
    if (!artist.isEmpty())
        out += directive("artist", artist) + u'\n';
    if (hasKey(song))
        out += directive("key", song.songKey->trimmed()) + u'\n';
    if (song.bpm)
        out += directive("tempo", QString::number(*song.bpm)) + u'\n';
    if (song.durationSec && *song.durationSec > 0)
        out += directive("duration", fmtLen(*song.durationSec)) + u'\n';
    out += u'\n';
    for (const QString& line : lyricLines(song.lyrics)) {
        if (const std::optional<QString> label = sectionLabel(line))
            out += directive("comment", *label);
        else
            out += line;
        out += u'\n';
    }
    return out;
}

QString songToChordSheetText(const Song& song)
{
    const QString title = song.title.trimmed();
    QString out = title.isEmpty() ? QStringLiteral("Untitled") : title;
    const QString artist = song.artist.trimmed();
    if (!artist.isEmpty())
        out += QStringLiteral(" — ") + artist;
    out += u'\n';
    QStringList facts;
    if (hasKey(song))
        facts << QStringLiteral("Key ") + *song.songKey;
    if (song.bpm)
        facts << QString::number(*song.bpm) + QStringLiteral(" BPM");
    if (!facts.isEmpty())
        out += facts.join(QStringLiteral(" · ")) + u'\n';
    out += u'\n';

    for (const QString& line : lyricLines(song.lyrics)) {
        if (sectionLabel(line) || !line.contains(u'[')) {
            out += line + u'\n';
            continue;
        }
        QString chords;
        QString words;
        splitChords(line, chords, words);
        if (!chords.isEmpty())
            out += chords + u'\n';
        out += words + u'\n';
    }

    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace())
        --end;
    out.truncate(end);
    return out;
}
