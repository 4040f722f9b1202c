#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class SongsScope;

// The Albums page: a strip of every tag, the album count, and a grid of square cards (Singles,
// every album, "Add album"); its bar searches, imports, reorders and makes albums. Parts:
// "albums.bar", "albums.search", "albums.import", "albums.reorder", "albums.newAlbum",
// "albums.count", "albums.tags", "albums.tag.<tag>", "folderCard.singles", "folderCard.<id>",
// "folderCard.<id>.manage", "albums.addAlbum", "albums.progress", "albums.loadError".
class NotesListScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit NotesListScreen(SongsScope& scope, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    SongsScope& m_scope;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_bar;
    QScrollArea* m_scroll;
    int m_columns = 0;
    bool m_queued = false;
};
