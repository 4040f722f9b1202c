/*
 * Writes a setlist as shareable plain text and cuts such text down to what a QR code may carry.
 * setlistToText() collects lines and joins them with single line breaks; qrPayload() splits at
 * those same breaks, so a shortened text ends after a whole line. The limit is measured in UTF-8
 * bytes, not characters.
 */
#include "features/setlist/running_order_text.h"

#include "features/setlist/effective_key.h"
#include "features/setlist/song_length.h"

#include <QStringList>

QString setlistToText(const Setlist& setlist, const SongLookup& songById)
{
    QStringList lines;
    QString heading = setlistTitle(setlist);
    if (const std::optional<QString> date = setlistDateLabel(setlist))
        heading += QStringLiteral(" — ") + *date;
    lines << heading << QString();

    int number = 0;
    for (const SetlistItem& row : setlist.items) {
        // Notes are handled before the song lookup and take no number.
        if (row.note) {
            const QString note = row.note->trimmed();
            lines << QStringLiteral("    — ") + (note.isEmpty() ? QStringLiteral("Break") : note);
            continue;
        }
        const std::shared_ptr<const Song> song = songById(row.songId.value_or(QString()));
        if (!song)
            continue;
        // Counted only once the song is found, so the printed numbers have no gaps.
        ++number;
        QString line = QString::number(number).rightJustified(2, u' ') + QStringLiteral(". ") + song->title.trimmed();
        const QString artist = song->artist.trimmed();
        if (!artist.isEmpty())
            line += QStringLiteral(" — ") + artist;
        QStringList details;
        if (const std::optional<QString> key = effectiveKey(*song))
            details << *key;
        if (song->durationSec && *song->durationSec > 0)
            details << fmtLen(*song->durationSec);
        if (!details.isEmpty())
            line += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + u')';
        lines << line;
        const QString cue = row.cue.trimmed();
        if (!cue.isEmpty())
            lines << QStringLiteral("      [") + cue + u']';
    }

    lines << QString() << setlistSummary(setlist, songById);
    return lines.join(u'\n');
}

QrPayload qrPayload(const QString& text)
{
    if (text.toUtf8().size() <= kQrPayloadLimit)
        return {text, false};
    const QStringList lines = text.split(u'\n');
    // UTF-8 size of the first k lines joined by "\n", plus "\n…" (4 bytes).
    qsizetype keep = lines.size();
    // Each line is measured once; dropping a line then only subtracts its size.
    QList<qsizetype> sizes;
    sizes.reserve(lines.size());
    qsizetype total = 0;
    for (const QString& line : lines) {
        sizes.append(line.toUtf8().size());
        total += sizes.last();
    }
    auto joinedSize = [&](qsizetype k) { return total + (k > 0 ? k - 1 : 0) + 4; };
    // Drops lines from the end until the rest fits. Lines of 1000, 700 and 500 bytes need 2200 + 2
    // + 4 = 2206; without the last it is 1700 + 1 + 4 = 1705, so two stay. At keep 0 only the
    // 4-byte ending remains.
    while (keep > 0 && joinedSize(keep) > kQrPayloadLimit) {
        --keep;
        total -= sizes.at(keep);
    }
    const QString kept = QStringList(lines.mid(0, keep)).join(u'\n');
    return {kept + QStringLiteral("\n…"), true};
}
