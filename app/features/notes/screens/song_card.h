#pragma once

#include "kit/ui/card.h"
#include "models/note.h"

#include <functional>
#include <memory>
#include <optional>

class ImageStorage;
class IconButton;
class NoteBadge;

struct SongCardParts
{
    bool hasDemo = false;
    bool onGig = false;
    std::optional<QString> albumName{};
    bool selected = false;
    QString query{};
    std::function<void()> onTap{};
    std::function<void()> onLongPress{};
    std::function<void()> onToggleFinished{};
    std::function<void()> onStudio{};
    std::function<void()> onDelete{};
};

// A song on the songs home: badge, title, the match snippet while searching, the status pill and
// five step dots, the meta line and a "more" menu (also on right-click). Press and hold runs
// onLongPress. Parts: "songCard.<id>", "songCard.<id>.menu", "songCard.title", "songCard.snippet",
// "songCard.meta", "songCard.badge".
class SongCard final : public Card
{
    Q_OBJECT
public:
    SongCard(std::shared_ptr<Note> note, const ImageStorage& images, SongCardParts parts, QWidget* parent = nullptr);
    const SongCardParts& parts() const { return m_parts; }
    NoteBadge* badge() const { return m_badge; }
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::shared_ptr<Note> m_note;
    SongCardParts m_parts;
    NoteBadge* m_badge;
    IconButton* m_more;
};
