#pragma once

#include "kit/ui/card.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QAbstractButton>

#include <functional>

// The rows of a gig page's running order. Each carries a 44-px drag handle ("Reorder") from
// which the list moves it. Parts "gigRow.<index>.<part>": handle, title, meta, cue, live,
// badge, menu, remove, text.

QWidget* makeDragHandle(int index);

// The played toggle leading a song row: a checkable button, named for screen readers.
class PlayedBadge final : public QAbstractButton
{
    Q_OBJECT
public:
    PlayedBadge(bool played, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A song row: the shared song tile with the played badge, the cue and "from the night" lines, the
// row menu and the handle.
struct SongRowParts {
    int index = 0;
    bool played = false;
    QString cue;  // empty for none
    QString live; // empty for none
    std::function<void()> tap;
    std::function<void()> togglePlayed;
    std::function<void(QWidget* anchor)> menu;
};
// Answers the row; handle is set to its drag handle.
QWidget* makeSongRow(const Song& song, SongRowParts parts, QWidget*& handle);

class BreakRow final : public Card
{
    Q_OBJECT
public:
    BreakRow(int index, const QString& text, std::function<void()> onTap, std::function<void()> onRemove,
        QWidget* parent = nullptr);
    QWidget* handle() const { return m_handle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_handle;
};

class MissingRow final : public QWidget
{
    Q_OBJECT
public:
    MissingRow(int index, std::function<void()> onRemove, QWidget* parent = nullptr);
    QWidget* handle() const { return m_handle; }

private:
    QWidget* m_handle;
};

// A setlist without rows. Parts "gigPage.empty.title", "gigPage.empty.add".
class EmptySetlist final : public QWidget
{
    Q_OBJECT
public:
    EmptySetlist(bool isTemplate, std::function<void()> onAdd, QWidget* parent = nullptr);
};
