/*
 * Builds a plain scroll area and swaps its whole content without losing the reader's place.
 * Construct the new content, fill its column, then install it.
 */
#include "features/notes/screens/rebuilt_scroller.h"

#include "features/notes/screens/songs_widgets.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

QScrollArea* rebuiltScroller(Qt::ScrollBarPolicy vertical)
{
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(vertical);
    fillWithSurface(scroller->viewport());
    return scroller;
}

RebuiltContent::RebuiltContent(QScrollArea* scroller, const QMargins& margins)
    : m_scroller(scroller), m_scrolledTo(scroller->verticalScrollBar()->value()), m_content(new QWidget)
{
    fillWithSurface(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(margins);
}

void RebuiltContent::install()
{
    m_scroller->setWidget(m_content);
    // The bar clamps a value to its range, so the new content is laid out before the old position
    // is set.
    m_content->layout()->activate();
    m_scroller->verticalScrollBar()->setValue(m_scrolledTo);
}
