#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// The scroller of the songs pages whose content is made again whole on each change (the albums,
// an album's songs, a tag's songs): frameless, vertical only, on the surface colour.
QScrollArea* rebuiltScroller(Qt::ScrollBarPolicy vertical);

// A new content for such a scroller, on the surface colour, its column within margins. Made
// before the old content goes, it keeps the place scrolled to.
class RebuiltContent final
{
public:
    RebuiltContent(QScrollArea* scroller, const QMargins& margins);

    QVBoxLayout* column() const { return m_column; }
    // Puts the content in place of the old, laid out at once, and scrolls back to the kept place.
    void install();

private:
    QScrollArea* m_scroller;
    int m_scrolledTo;
    QWidget* m_content;
    QVBoxLayout* m_column;
};
