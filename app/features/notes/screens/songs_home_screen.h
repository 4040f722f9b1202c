#pragma once

#include "features/notes/screens/songs_texts.h"
#include "kit/furniture/space_back_handler.h"
#include "models/song.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class ExtendedFab;
#include "features/notes/screens/masonry_list.h"
class QScrollArea;
class QVBoxLayout;
class SongsScope;
class SpaceHeader;
class TextController;

// The Songs space (the shell's space 0): My songs and Covers shelves, album choices, a status
// filter, the song to continue, search, sort, bulk import, per-song actions and selection with
// bulk delete, finish and move. Rebuilds whenever the songs, the gigs side, the demos or the theme
// change. Parts: "songsHome.shelf.{mine,covers}", "songsHome.filter.{all,working,finished}",
// "songsHome.sort", "songsHome.import", "songsHome.addCover", "songsHome.fab", "songsHome.selection.*",
// "songsHome.loadError", "songsHome.progress", "songsHome.list", "songsHome.cover.<id>.menu".
class SongsHomeScreen final : public QWidget, public SpaceBackHandler
{
    Q_OBJECT
public:
    explicit SongsHomeScreen(SongsScope& scope, QWidget* parent = nullptr);
    ~SongsHomeScreen() override;

    // Empties a selection and answers true; without one, false.
    bool handleBack() override;

    Shelf shelf() const { return m_shelf; }
    StatusFilter statusFilter() const { return m_filter; }
    const std::optional<QString>& albumId() const { return m_albumId; }
    QString query() const;
    const QSet<QString>& selection() const { return m_selection; }
    MasonryList* songList() const { return m_list; }

    // The album a new song goes into: a real album's id, else nothing.
    std::optional<QString> folderIdForNew() const;

    QCoro::Task<> bulkDelete();
    QCoro::Task<> bulkFinish();
    QCoro::Task<> bulkMove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildHeader();
    QWidget* buildHeader();
    QWidget* buildSelectionBar();
    QWidget* buildContent();
    QWidget* buildMineList(QVBoxLayout* column, const HomeView& view);
    QWidget* buildCoversList(QVBoxLayout* column);
    void updateFab();
    // The surface with the songs seed at 5 % over it.
    QColor background() const;

    void setShelf(Shelf shelf);
    void setAlbum(std::optional<QString> albumId);
    void setQuery(const QString& query);
    void toggleSelect(const QString& id);
    void clearSelection();
    RecordList<Note> selectedNotes() const;

    void openSong(const std::shared_ptr<Note>& note);
    void openCover(const std::shared_ptr<Song>& song);
    void editCover(const std::shared_ptr<Song>& song);
    QCoro::Task<> deleteCover(std::shared_ptr<Song> song);
    void openAlbums();
    void startImport();
    void openAddCover();
    void openSortMenu(QWidget* anchor);

    SongsScope& m_scope;
    Shelf m_shelf = Shelf::mine;
    StatusFilter m_filter = StatusFilter::all;
    std::optional<QString> m_albumId;
    QSet<QString> m_selection;
    TextController* m_search;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_header;
    bool m_headerIsSelection = false;
    Shelf m_headerShelf = Shelf::mine;
    bool m_headerReady = false;
    QScrollArea* m_scroll;
    QPointer<MasonryList> m_list;
    ExtendedFab* m_fab;
    int m_columns = 0;
    bool m_short = false; // a page too short for the full first screen: tighter, one-row continue card
    bool m_rebuildQueued = false;
};
