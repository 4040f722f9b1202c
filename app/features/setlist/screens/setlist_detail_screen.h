#pragma once

#include "models/setlist.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ElidedLabel;
class QScrollArea;
class QVBoxLayout;
class ReorderableList;
class SetlistScope;

// The page of one gig or reusable setlist: its running order, reordered from each row's handle,
// with played marks, notes and breaks, removal with undo, the played strip, the show clock and
// the dock that starts a show or a rehearsal; the menu reaches details, checklist, budget, cues,
// sharing, duplicate and delete. Rebuilds on every change of the gigs side, from the held
// record (or the one it was opened with when that is gone). Rows are made as the list scrolls
// towards them.
// Parts "gigPage.<part>": bar, back, title, menu, list, progress, dock, preview.
class SetlistDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    SetlistDetailScreen(SetlistScope& scope, std::shared_ptr<Setlist> setlist, QWidget* parent = nullptr);
    ~SetlistDetailScreen() override;

    static constexpr int wideFrom = 900;

    // The held setlist, or the one the page was opened with once it is gone.
    std::shared_ptr<Setlist> current() const;
    // The bar's height by the title rule (56, or two lines at the text scale).
    double appBarHeight() const { return m_barHeight; }
    ReorderableList* runningOrder() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    bool isWide() const { return m_wide; }
    std::optional<QString> previewSongId() const { return m_previewSongId; }

    // The menu's and dock's operations, as their entries run them.
    void startShow();
    void rehearse();
    QCoro::Task<> addSongs();
    QCoro::Task<> addNote();
    QCoro::Task<> editNote(int index);
    QCoro::Task<> rename();
    QCoro::Task<> resetPlayed();
    QCoro::Task<> duplicate();
    QCoro::Task<> deleteSetlist();
    QCoro::Task<> setBudget();
    QCoro::Task<> editCue(int index);
    QCoro::Task<> editLength(QString songId);
    QCoro::Task<> shareAsText();
    QCoro::Task<> shareAsQr();
    QCoro::Task<> exportPdf();
    QCoro::Task<> editGigDetails();
    QCoro::Task<> openChecklist();
    void removeRow(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void layoutBar();
    void buildFilled(const Setlist& setlist);
    void fillRows(int upTo);
    void keepFilling();
    static int firstUnplayedRow(const Setlist& setlist);
    void maybeScrollToUnplayed(const Setlist& setlist);
    void showMenu();
    void showRowMenu(int index, QWidget* anchor);
    void tapSongRow(const QString& songId);
    void notify(const QString& text, qint64 ms = 4000);

    SetlistScope& m_scope;
    std::shared_ptr<Setlist> m_opened;
    QString m_id;

    QWidget* m_bar = nullptr;
    ElidedLabel* m_title = nullptr;
    double m_barHeight = 56;
    QVBoxLayout* m_contentLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    ReorderableList* m_list = nullptr;
    std::shared_ptr<Setlist> m_shown; // the record the rows were made from
    int m_rowsBuilt = 0;
    bool m_built = false;
    bool m_wide = false;
    bool m_didJumpToUnplayed = false;
    std::optional<QString> m_previewSongId;
};
