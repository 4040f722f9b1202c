#pragma once

#include "core/clock.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <vector>

class QBoxLayout;

// A column (or row) of widgets the user reorders by dragging. A row moves only from the handle
// it names: vertically the drag starts on press, horizontally after press and hold (a quick
// swipe there belongs to the scroller). reordered(from, to) reports the old index and the
// final index counted after the removal, and the list has already moved the row. A drag
// released beside the list (or outside the window), Escape or a second button puts the row back
// where it was and reports nothing.
class ReorderableList final : public QWidget
{
    Q_OBJECT
public:
    explicit ReorderableList(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

    // Takes the row; handle (the row itself or one of its children) is where its drags start.
    void addRow(QWidget* row, QWidget* handle);
    // Deletes every row.
    void clear();
    int count() const { return static_cast<int>(m_rows.size()); }
    QWidget* rowAt(int index) const;
    int indexOf(const QWidget* row) const;
    void setSpacing(int spacing);
    bool isDragging() const { return m_dragRow != nullptr; }

signals:
    void reordered(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int rowOfHandle(const QObject* handle) const;
    bool handleEvent(QObject* watched, QEvent* event);
    void beginDrag(int index, QPoint globalPos);
    void dragTo(QPoint globalPos);
    // Puts the lifted row down: where its gap is when dropped, else back where it came from.
    void endDrag(bool drop);
    void cancelPending();
    // Beside the list across its axis, or outside the window: a release there drops nothing.
    bool isOutside(QPoint globalPos) const;
    int along(QPoint p) const { return m_orientation == Qt::Vertical ? p.y() : p.x(); }

    Qt::Orientation m_orientation;
    QBoxLayout* m_layout;
    std::vector<QWidget*> m_rows;
    std::vector<QPointer<QWidget>> m_handles;

    // A drag in progress: the lifted row floats over a gap of its size in the layout.
    QWidget* m_dragRow = nullptr;
    QWidget* m_gap = nullptr;
    int m_from = -1;
    int m_grabOffset = 0;

    // Horizontal form: a press waiting to become a drag.
    OneShotTimer m_holdTimer;
    int m_pendingIndex = -1;
    QPoint m_pressGlobal;
};
