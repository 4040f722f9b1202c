#pragma once

#include "kit/ui/card.h"
#include "models/note.h"

#include <functional>
#include <memory>
#include <optional>

class ImageStorage;
class IconButton;

struct NoteCardParts
{
    std::function<void()> onTap{};
    std::function<void()> onDelete{};
    std::function<void()> onMove{}; // the "Move to album" entry exists only with this
    std::function<void()> onPin{};
    std::function<void()> onDuplicate{};
    std::optional<QString> albumLabel{};
};

// A song on the album and tag pages: badge, title, snippet, when it changed, its recordings,
// lyrics, key and album, the first four tags and a "more" menu (also on right-click).
// Parts: "noteCard.<id>", "noteCard.<id>.menu", "noteCard.title", "noteCard.snippet",
// "noteCard.meta.<kind>", "noteCard.tag".
class NoteCard final : public Card
{
    Q_OBJECT
public:
    NoteCard(std::shared_ptr<Note> note, const ImageStorage& images, NoteCardParts parts, QWidget* parent = nullptr);
    const NoteCardParts& parts() const { return m_parts; }
    const std::shared_ptr<Note>& note() const { return m_note; }
    void openMenu();
    // The menu's entries, as values ("pin", "duplicate", "move", "delete").
    QStringList menuValues() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::shared_ptr<Note> m_note;
    NoteCardParts m_parts;
    IconButton* m_more;
};
