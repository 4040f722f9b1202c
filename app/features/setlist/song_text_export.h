#pragma once

#include "models/song.h"

#include <QString>

// A library song as text for other musicians. Both never fail, whatever the lyrics hold.

// ChordPro: {title}, then {artist}, {key}, {tempo} and {duration} when set, an empty line, and
// each lyric line (CR LF read as LF) with section header lines turned into {comment: Label};
// other lines keep their inline chords. Ends with the last line's "\n". Each directive stays one
// line: in its value, line breaks, other control characters, "}" and "\" are written as \uXXXX.
QString songToChordPro(const Song& song);

// Plain chord sheet: "Title — Artist", "Key G · 96 BPM", an empty line, then each lyric line with
// its chords lifted onto a line of their own above it, each chord at the column (UTF-16 units)
// of the text it stood before, or one space after the previous chord when that reaches further.
// Section header lines and lines without "[" stay as they are. Trailing white space is removed.
QString songToChordSheetText(const Song& song);
