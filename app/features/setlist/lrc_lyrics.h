#pragma once

#include <QString>

// Timed lyrics (LRC) as pasted from lyric sites: "[01:23.45]" timestamps and meta lines such as
// "[ar: Someone]". A meta line's tag must be an LRC tag (ar, al, ti, au, lr, by, length, offset,
// re, tool, ve or "#", any case), so a user's own "[Capo: 2]" or "[Key: G]" line is kept.

// True when a timestamp occurs anywhere or some line (split at "\n") is a meta line.
bool looksLikeLrc(const QString& text);

// The text unchanged unless it looks like LRC; otherwise CR LF and CR become LF, meta lines are
// dropped, timestamps removed from the other lines, each line right-trimmed, the whole trimmed.
QString sanitizeLyrics(const QString& text);
