#pragma once

#include "features/setlist/setlist_figures.h"

#include <QString>

// The running order as plain text for bandmates: heading (title, and " — " + date label), an
// empty line, one line per found song ("%2d. title — artist (key, length)") with its cue line,
// one line per note row, an empty line and the summary. No final line break. Songs missing from
// the library are left out and not counted.
QString setlistToText(const Setlist& setlist, const SongLookup& songById);

// What a QR code of the text carries.
struct QrPayload {
    QString text;
    bool shortened = false;

    bool operator==(const QrPayload&) const = default;
};

inline constexpr qsizetype kQrPayloadLimit = 1800; // UTF-8 bytes

// The text itself when its UTF-8 form fits the limit; otherwise its leading whole lines followed
// by "\n…", as many as fit (just "\n…" when not even the first line does), marked shortened.
QrPayload qrPayload(const QString& text);
