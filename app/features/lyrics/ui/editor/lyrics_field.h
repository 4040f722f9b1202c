#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <optional>

class ChordHighlightController;
class ChordHighlighter;
class QTextBlock;

// The lyrics text box bound both ways to the host's controller: the controller is the truth, a
// user edit is one write to it, and a write from the controller never echoes back. Line breaks
// the document cannot hold ("\r\n", "\r") are written back once as "\n".
class LyricsField final : public QPlainTextEdit
{
    Q_OBJECT
public:
    LyricsField(ChordHighlightController& controller, QWidget* parent = nullptr);

    // Where a line's text runs across the box, in its block's coordinates.
    struct LineSpan {
        qreal left = 0;
        qreal right = 0;
    };

    // The document's text as stored: paragraph breaks as "\n", every other character as typed.
    QString rawText() const;
    // Shows the controller's selection in the box.
    void showControllerSelection();

    // Right click or press-and-hold: the owner shows the context menu at pos.
    std::function<void(const QPoint& pos)> onContextMenu;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Keeps the copy of the text in step with one change of the document.
    void followChange(int from, int removed, int added);
    void pullFromController();
    void pushToController();
    int linesHeight(int lines) const;
    void grow();
    // Keeps the caret 20 px inside the page's scroll area; the box itself never scrolls.
    void revealCaret();

    // The box is as tall as its text, but its viewport covers only the lines the page shows:
    // the text edit walks every line of its viewport on each paint and caret query.
    void watchAncestors();
    void requestSlice();
    // The edit scrolled itself: the viewport follows its new first line.
    void followOwnScroll();
    void syncSlice();
    // The part of the box its ancestors leave visible, in the box's coordinates.
    QRect shownRect() const;
    // Block tops in the unscrolled text are summed from the last block found (the anchor):
    // direction answers 1 (further down), -1 or 0 (here) for a block's number, top and height.
    QTextBlock walkFromAnchor(const std::function<int(int number, qreal top, qreal height)>& direction);
    void forgetAnchor();
    // A typed line repaints only where its text ran before and runs now (before unknown: the
    // whole line).
    void repaintLine(const QTextBlock& block);
    void forgetLineSpan();
    // Puts the given line at the viewport's top and the viewport where that line stands in the
    // box, down to bottom (below the frame; none: as tall as now).
    void placeSlice(int topLine, std::optional<int> bottom);

    ChordHighlightController& m_controller;
    ChordHighlighter* m_highlighter;
    bool m_syncing = false;
    // The box changed its height since the caret was last revealed.
    bool m_grown = false;
    bool m_slicing = false;
    bool m_sliceQueued = false;
    int m_sliceLine = 0; // the viewport's first line as last placed
    QList<QPointer<QWidget>> m_ancestors;
    int m_anchorBlock = 0;
    int m_anchorPosition = 0;
    qreal m_anchorTop = 0;
    // The document changed since the controller last took its text.
    bool m_textDirty = true;
    // The document's text as rawText() gives it, followed change by change: a keystroke in a
    // long lyric copies a few characters, not the lyric. Read whole again when not known.
    mutable QString m_text;
    mutable bool m_textKnown = false;
};
