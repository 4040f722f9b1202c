#include "kit/ui/reorderable_list.h"

#include "kit/ui/press_and_hold.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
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
    if (m_dragRow)
        endDrag(false);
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
    // While a row is lifted the whole application is watched for Escape, wherever the focus is;
    // the shortcut it would trigger (a page's back step) is held off.
    if (m_dragRow && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyPress)
            endDrag(false);
        event->accept();
        return true;
    }
    if (rowOfHandle(watched) < 0)
        return false;
    return handleEvent(watched, event);
}

bool ReorderableList::handleEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragRow) {
            // A second button while dragging calls the drag off.
            if (e->button() != Qt::LeftButton)
                endDrag(false);
            return true;
        }
        const int index = rowOfHandle(watched);
        if (e->button() != Qt::LeftButton)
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
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return m_dragRow != nullptr;
        cancelPending();
        if (m_dragRow) {
            endDrag(!isOutside(e->globalPosition().toPoint()));
            return true;
        }
        return false;
    }
    case QEvent::Hide:
        cancelPending();
        if (m_dragRow)
            endDrag(false);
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
    delete m_layout->replaceWidget(row, m_gap);
    // Shown now: a hidden widget takes no room in a layout, and the gap must open at once.
    m_gap->show();
    m_grabOffset = along(row->mapFromGlobal(globalPos));
    row->raise();
    if (QWidget* handle = m_handles[static_cast<size_t>(index)])
        handle->setCursor(Qt::ClosedHandCursor);
    qApp->installEventFilter(this);
    dragTo(globalPos);
}

bool ReorderableList::isOutside(QPoint globalPos) const
{
    const QPoint local = mapFromGlobal(globalPos);
    const int across = m_orientation == Qt::Vertical ? local.x() : local.y();
    const int span = m_orientation == Qt::Vertical ? width() : height();
    if (across < 0 || across >= span)
        return true;
    const QWidget* top = window();
    return !top->rect().contains(top->mapFromGlobal(globalPos));
}

void ReorderableList::dragTo(QPoint globalPos)
{
    const QPoint local = mapFromGlobal(globalPos);
    const int extent = m_orientation == Qt::Vertical ? height() : width();
    const int size = m_orientation == Qt::Vertical ? m_dragRow->height() : m_dragRow->width();
    const int wanted = along(local) - m_grabOffset;
    const int start = std::clamp(wanted, 0, std::max(0, extent - size));
    if (m_orientation == Qt::Vertical)
        m_dragRow->move(m_dragRow->x(), start);
    else
        m_dragRow->move(start, m_dragRow->y());

    // The gap goes where the lifted row's centre falls among the other rows' centres, taken from
    // where the pointer would put the row, not where it is drawn: held inside the list, the
    // centre of a row as tall as the first (or taller) never passes the first one's. Beside
    // the list it goes back to where the row came from, as a release there would.
    const int centre = wanted + size / 2;
    int target = 0;
    if (isOutside(globalPos)) {
        target = m_from;
    } else {
        const int gapAt = m_layout->indexOf(m_gap);
        for (QWidget* row : m_rows) {
            if (row == m_dragRow)
                continue;
            // Held right over a row, the lifted one takes its place whichever way it came: a row
            // beyond the gap is passed at its exact middle, one before it only past that.
            const QRect g = row->geometry();
            const int mid = m_orientation == Qt::Vertical ? g.y() + g.height() / 2 : g.x() + g.width() / 2;
            const bool beyondGap = m_layout->indexOf(row) > gapAt;
            if (centre > mid || (beyondGap && centre == mid))
                ++target;
        }
    }
    if (m_layout->indexOf(m_gap) != target) {
        m_layout->removeWidget(m_gap);
        m_layout->insertWidget(target, m_gap);
        m_layout->activate();
    }
}

void ReorderableList::endDrag(bool drop)
{
    QWidget* row = m_dragRow;
    const int from = m_from;
    const int gapAt = m_layout->indexOf(m_gap);
    const int to = drop && gapAt >= 0 ? gapAt : from;
    m_layout->removeWidget(m_gap);
    delete m_gap;
    m_gap = nullptr;
    m_dragRow = nullptr;
    m_from = -1;
    qApp->removeEventFilter(this);
    m_layout->insertWidget(to, row);
    if (QWidget* handle = m_handles[static_cast<size_t>(from)])
        handle->setCursor(m_orientation == Qt::Vertical ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (from == to)
        return;
    QPointer<QWidget> handle = m_handles[static_cast<size_t>(from)];
    m_rows.erase(m_rows.begin() + from);
    m_handles.erase(m_handles.begin() + from);
    m_rows.insert(m_rows.begin() + to, row);
    m_handles.insert(m_handles.begin() + to, handle);
    emit reordered(from, to);
}
