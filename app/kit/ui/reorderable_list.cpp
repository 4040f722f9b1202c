#include "kit/ui/reorderable_list.h"

#include "kit/ui/press_and_hold.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>

ReorderableList::ReorderableList(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_layout(new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void ReorderableList::addRow(QWidget* row, QWidget* handle)
{
    m_layout->addWidget(row);
    m_rows.push_back(row);
    m_handles.emplace_back(handle);
    handle->installEventFilter(this);
    if (m_orientation == Qt::Vertical)
        handle->setCursor(Qt::OpenHandCursor);
}

void ReorderableList::clear()
{
    cancelPending();
    if (m_dragRow) {
        delete m_gap;
        m_gap = nullptr;
        m_dragRow = nullptr;
    }
    for (QWidget* row : m_rows)
        delete row;
    m_rows.clear();
    m_handles.clear();
}

QWidget* ReorderableList::rowAt(int index) const
{
    return index >= 0 && index < count() ? m_rows[static_cast<size_t>(index)] : nullptr;
}

int ReorderableList::indexOf(const QWidget* row) const
{
    for (int i = 0; i < count(); ++i)
        if (m_rows[static_cast<size_t>(i)] == row)
            return i;
    return -1;
}

void ReorderableList::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

int ReorderableList::rowOfHandle(const QObject* handle) const
{
    for (int i = 0; i < count(); ++i)
        if (m_handles[static_cast<size_t>(i)] == handle)
            return i;
    return -1;
}

bool ReorderableList::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const int index = rowOfHandle(watched);
        if (e->button() != Qt::LeftButton || index < 0 || m_dragRow)
            return false;
        if (m_orientation == Qt::Vertical) {
            beginDrag(index, e->globalPosition().toPoint());
            return true;
        }
        m_pendingIndex = index;
        m_pressGlobal = e->globalPosition().toPoint();
        m_holdTimer.start(PressAndHold::kHoldMs, [this]() {
            const int pending = m_pendingIndex;
            m_pendingIndex = -1;
            beginDrag(pending, m_pressGlobal);
        });
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragRow) {
            dragTo(e->globalPosition().toPoint());
            return true;
        }
        if (m_pendingIndex >= 0
            && (e->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
            cancelPending();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        cancelPending();
        if (m_dragRow) {
            endDrag();
            return true;
        }
        return false;
    case QEvent::Hide:
        cancelPending();
        if (m_dragRow)
            endDrag();
        return false;
    default:
        return false;
    }
}

void ReorderableList::cancelPending()
{
    m_holdTimer.cancel();
    m_pendingIndex = -1;
}

void ReorderableList::beginDrag(int index, QPoint globalPos)
{
    QWidget* row = rowAt(index);
    if (!row)
        return;
    m_from = index;
    m_dragRow = row;
    m_gap = new QWidget(this);
    m_gap->setFixedSize(row->size());
    m_layout->replaceWidget(row, m_gap);
    m_grabOffset = along(row->mapFromGlobal(globalPos));
    row->raise();
    if (QWidget* handle = m_handles[static_cast<size_t>(index)])
        handle->setCursor(Qt::ClosedHandCursor);
    dragTo(globalPos);
}

void ReorderableList::dragTo(QPoint globalPos)
{
    const QPoint local = mapFromGlobal(globalPos);
    const int extent = m_orientation == Qt::Vertical ? height() : width();
    const int size = m_orientation == Qt::Vertical ? m_dragRow->height() : m_dragRow->width();
    const int start = std::clamp(along(local) - m_grabOffset, 0, std::max(0, extent - size));
    if (m_orientation == Qt::Vertical)
        m_dragRow->move(m_dragRow->x(), start);
    else
        m_dragRow->move(start, m_dragRow->y());

    // The gap goes where the lifted row's centre falls among the other rows' centres.
    const int centre = start + size / 2;
    int target = 0;
    for (QWidget* row : m_rows) {
        if (row == m_dragRow)
            continue;
        const QRect g = row->geometry();
        const int mid = m_orientation == Qt::Vertical ? g.center().y() : g.center().x();
        if (centre > mid)
            ++target;
    }
    if (m_layout->indexOf(m_gap) != target) {
        m_layout->removeWidget(m_gap);
        m_layout->insertWidget(target, m_gap);
        m_layout->activate();
    }
}

void ReorderableList::endDrag()
{
    QWidget* row = m_dragRow;
    const int from = m_from;
    const int to = m_layout->indexOf(m_gap);
    m_layout->replaceWidget(m_gap, row);
    delete m_gap;
    m_gap = nullptr;
    m_dragRow = nullptr;
    m_from = -1;
    if (QWidget* handle = m_handles[static_cast<size_t>(from)])
        handle->setCursor(m_orientation == Qt::Vertical ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (from == to || to < 0)
        return;
    QPointer<QWidget> handle = m_handles[static_cast<size_t>(from)];
    m_rows.erase(m_rows.begin() + from);
    m_handles.erase(m_handles.begin() + from);
    m_rows.insert(m_rows.begin() + to, row);
    m_handles.insert(m_handles.begin() + to, handle);
    emit reordered(from, to);
}
