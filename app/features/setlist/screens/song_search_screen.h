#pragma once

#include "models/song.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SetlistScope;
class TextLabel;
class IconButton;

// Finds any library song by title or artist and opens it on stage as a single song. The list
// follows the library while it is open. Rows are made as the list is scrolled towards them, so a
// library of thousands opens as fast as one of dozens.
// Parts: songSearch.{back, field, clear, message, list}; rows songTile.<songId>.
class SongSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit SongSearchScreen(SetlistScope& scope, QWidget* parent = nullptr);

    // The songs the list holds for the query now, in order.
    const QList<std::shared_ptr<Song>>& results() const { return m_results; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fillTo(int bottom);
    void open(const std::shared_ptr<Song>& song);

    SetlistScope& m_scope;
    QLineEdit* m_field;
    IconButton* m_clear;
    TextLabel* m_message;
    QScrollArea* m_area;
    QWidget* m_listHolder;
    QVBoxLayout* m_list;
    QList<std::shared_ptr<Song>> m_results;
    int m_made = 0;
    int m_madeHeight = 0;
    bool m_refreshQueued = false;
};
