#pragma once

#include <QString>

#include <functional>

class Card;
class IconButton;
class QHBoxLayout;
struct Note;

// What the song cards (NoteCard on the album and tag pages, SongCard on the songs home) share,
// their parts named "<kind>.…".

// Makes card the song card "<kind>.<id>": corners of 20 on the low container, tapped as a whole
// to run onTap, which is read at each tap and so must live as long as the card (its parts).
// Answers its row of badge, texts and menu button.
QHBoxLayout* frameSongCard(Card* card, const QString& kind, const QString& id, const std::function<void()>& onTap);
// The title line: a pin when the song is pinned, then the title in bold on one line ("<kind>.title").
QHBoxLayout* songTitleRow(const Note& note, const QString& kind);
// The "more" button at the end of row, at the top ("<kind>.<id>.menu").
IconButton* addSongMenuButton(QHBoxLayout* row, const QString& kind, const QString& id);
