#pragma once

#include <QWidget>

class QScrollArea;
class ReorderableList;
class SongsScope;

// "Reorder albums": one card per album, moved only by its handle; a drop stores the new order.
// Parts: "reorderAlbums.bar", "reorderAlbums.list", "reorderAlbums.<id>", "reorderAlbums.<id>.handle".
class ReorderFoldersScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit ReorderFoldersScreen(SongsScope& scope, QWidget* parent = nullptr);
    ReorderableList* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    SongsScope& m_scope;
    QScrollArea* m_scroll;
    ReorderableList* m_list = nullptr;
};
