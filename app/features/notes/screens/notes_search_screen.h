#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QToolButton;
class SongsScope;

// Searches the songs by title, concepts, lyrics, album and tags as the user types, and says why
// each song matched. Parts: "songSearch.field", "songSearch.clear", "songSearch.back",
// "songSearch.results", "resultTile.<id>", "resultTile.title", "resultTile.match",
// "resultTile.album", "centered.title", "centered.message".
class NotesSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit NotesSearchScreen(SongsScope& scope, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    SongsScope& m_scope;
    QLineEdit* m_field;
    QWidget* m_clear;
    QScrollArea* m_scroll;
    bool m_queued = false;
};
