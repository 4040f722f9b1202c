#pragma once

#include "models/song.h"

#include <QWidget>

#include <functional>
#include <memory>

// The wide gig page's right side: the chosen song's title, artist, key and tempo, "Perform" and
// its lyrics as a sectioned chord sheet in the song's transposition; a hint without a song. Parts
// "songPreview.title", ".meta", ".perform", ".lyrics" (the sheet), ".noLyrics", ".hint".
class SongPreviewPane final : public QWidget
{
    Q_OBJECT
public:
    SongPreviewPane(std::shared_ptr<Song> song, std::function<void()> perform, QWidget* parent = nullptr);
};
