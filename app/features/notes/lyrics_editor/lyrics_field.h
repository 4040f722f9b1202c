#pragma once

#include <QPlainTextEdit>

#include <functional>

class ChordHighlightController;
class ChordHighlighter;

// The lyrics text box bound both ways to the host's controller: the controller is the truth, a
// user edit is one write to it, and a write from the controller never echoes back. Line breaks
// the document cannot hold ("\r\n", "\r") are written back once as "\n".
class LyricsField final : public QPlainTextEdit
{
    Q_OBJECT
public:
    LyricsField(ChordHighlightController& controller, QWidget* parent = nullptr);

    // The document's text as stored: paragraph breaks as "\n", every other character as typed.
    QString rawText() const;
    // Shows the controller's selection in the box.
    void showControllerSelection();

    // Right click or press-and-hold: the owner shows the context menu at pos.
    std::function<void(const QPoint& pos)> onContextMenu;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pullFromController();
    void pushToController();
    int linesHeight(int lines) const;
    void grow();
    // Keeps the caret 20 px inside the page's scroll area; the box itself never scrolls.
    void revealCaret();

    ChordHighlightController& m_controller;
    ChordHighlighter* m_highlighter;
    bool m_syncing = false;
    // The document changed since the controller last took its text.
    bool m_textDirty = true;
};
