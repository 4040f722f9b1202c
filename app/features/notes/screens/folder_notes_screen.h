#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class ExtendedFab;
#include "features/notes/screens/masonry_list.h"
class QScrollArea;
class QVBoxLayout;
class SongsScope;

// The songs of one album, or of Singles (no id): import, sort, the cards with their menus and an
// end-edge swipe that deletes after asking, and "Add songs" / "New song". An album deleted
// meanwhile titles the page "Songs" and closes it. Parts: "folderNotes.bar", "folderNotes.import",
// "folderNotes.sort", "folderNotes.fab", "folderNotes.list", "emptyFolder.*", "folderNotes.loadError".
class FolderNotesScreen final : public QWidget
{
    Q_OBJECT
public:
    FolderNotesScreen(SongsScope& scope, std::optional<QString> folderId, QWidget* parent = nullptr);
    const std::optional<QString>& folderId() const { return m_folderId; }
    MasonryList* list() const { return m_list; }
    void openAddSongs();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    SongsScope& m_scope;
    std::optional<QString> m_folderId;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_bar;
    QScrollArea* m_scroll;
    QPointer<MasonryList> m_list;
    ExtendedFab* m_fab;
    bool m_queued = false;
    bool m_closing = false;
};
