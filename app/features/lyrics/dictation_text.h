#pragma once

// Dictation text rules: turns the words of one final speech recognition result into lyric text
// to insert at the caret. Capitalises line starts, joins words with single spaces and carries
// out the spoken two-word commands for line breaks, blank lines and section headers (English
// and Greek). Pure; any thread.

#include <QString>

// The text to insert (possibly empty). atLineStart: the text before the caret is empty or ends
// with "\n".
QString lyricsFromSpeech(const QString& spoken, bool atLineStart);
