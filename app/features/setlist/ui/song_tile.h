#pragma once

#include "kit/ui/card.h"
#include "models/song.h"

#include <QList>

#include <functional>

class QWidget;

struct SongTileParts
{
    QWidget* badge = nullptr; // in place of the category badge
    QWidget* extra = nullptr; // under the subtitle
    QList<QWidget*> lines{}; // under the subtitle, after extra
    QWidget* trailing = nullptr; // at the end of the row
    QWidget* handle = nullptr; // after trailing, flush with it
    bool dimmed = false; // drawn at 50 %
    std::function<void()> onTap{};
};

// The row of one library song: a badge, the title over the artist and tempo, an optional extra
// line and a trailing control, on a rounded card that runs the tap. Texts are plain.
// Parts: "songTile.<songId>" (the card), "songTile.title", "songTile.subtitle", "songTile.dimmed".
class SongTile final : public Card
{
    Q_OBJECT
public:
    SongTile(const Song& song, SongTileParts parts, QWidget* parent = nullptr);

    // "Untitled song" for a blank title.
    static QString displayTitle(const Song& song);
    // The trimmed artist and "<bpm> BPM", joined by " · "; empty when neither is there.
    static QString subtitle(const Song& song);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_dimmed;
    QWidget* m_veil = nullptr;
};
