#pragma once

#include "data/lyrics_history.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// Lists the earlier versions of one record's lyrics in a bottom sheet, 70 % of the height, newest
// first. Answers the text of the version to restore, or none when the sheet was dismissed, there
// were no versions (a snack bar says so) or context went meanwhile. Changes nothing itself.
QCoro::Task<std::optional<QString>> showLyricsHistorySheet(QWidget* context, LyricsHistory& history, QString id);

// What every lyrics editor does with the sheet: shows it and, when a version comes back while
// context is still shown, first snapshots currentLyrics under id (unless blank or the same as the
// choice), so the text being replaced stays in the history. Answers the version to put in place,
// or none. A snapshot that cannot be written stays in memory and the restore goes on.
QCoro::Task<std::optional<QString>> pickLyricsVersion(QWidget* context, LyricsHistory& history, QString id,
                                                      QString currentLyrics);

// The sheet's content. Closes its route with the chosen snapshot's text (a QString).
class LyricsHistorySheet final : public QWidget
{
    Q_OBJECT
public:
    explicit LyricsHistorySheet(const QList<LyricsSnapshot>& entries, QWidget* parent = nullptr);

    // "ddd d MMM, HH:mm" in US English, as the tiles show a snapshot's time.
    static QString formatTime(const LocalDateTime& at);
    // The first three non-blank lines of text, joined by "\n".
    static QString preview(const QString& text);
};
