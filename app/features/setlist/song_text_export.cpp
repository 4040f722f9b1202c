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

} // namespace

QString songToChordPro(const Song& song)
{
    QString out = QStringLiteral("{title: ") + song.title.trimmed() + QStringLiteral("}\n");
    const QString artist = song.artist.trimmed();
    if (!artist.isEmpty())
        out += QStringLiteral("{artist: ") + artist + QStringLiteral("}\n");
    if (hasKey(song))
        out += QStringLiteral("{key: ") + *song.songKey + QStringLiteral("}\n");
    if (song.bpm)
        out += QStringLiteral("{tempo: ") + QString::number(*song.bpm) + QStringLiteral("}\n");
    if (song.durationSec && *song.durationSec > 0)
        out += QStringLiteral("{duration: ") + fmtLen(*song.durationSec) + QStringLiteral("}\n");
    out += u'\n';
    for (const QString& line : lyricLines(song.lyrics)) {
        if (const std::optional<QString> label = sectionLabel(line))
            out += QStringLiteral("{comment: ") + *label + u'}';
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
