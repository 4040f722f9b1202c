#include "features/notes/lyrics_editor/lyrics_field.h"

#include "core/ui/press_and_hold.h"
#include "core/ui/ui_theme.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_highlighter.h"

#include <QContextMenuEvent>
#include <QScrollArea>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinLines = 6;

// The plain-text layout widens every change by its removed length, so the highlighter's restyling
// of the typed line (merged into the keystroke's change) seems to reach the next line and the
// whole box repaints on every key. A change that stays inside one line, with the line count
// unchanged, is reported as that line alone: it is laid out and repainted by itself.
class LineChangeLayout final : public QPlainTextDocumentLayout
{
public:
    explicit LineChangeLayout(QTextDocument* document)
        : QPlainTextDocumentLayout(document), m_blocks(document->blockCount())
    {
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        const QTextDocument* doc = document();
        const int blocks = doc->blockCount();
        const bool oneLine = blocks == m_blocks && added > 0 && doc->findBlock(from) == doc->findBlock(from + added - 1);
        m_blocks = blocks;
        QPlainTextDocumentLayout::documentChanged(from, oneLine ? 0 : removed, added);
    }

private:
    int m_blocks;
};

// The box's own document on that layout, for the highlighter to style.
QTextDocument* lineChangeDocument(QPlainTextEdit* edit)
{
    auto* document = new QTextDocument(edit);
    document->setDocumentLayout(new LineChangeLayout(document));
    edit->setDocument(document);
    return document;
}

} // namespace

LyricsField::LyricsField(ChordHighlightController& controller, QWidget* parent)
    : QPlainTextEdit(parent), m_controller(controller),
      m_highlighter(new ChordHighlighter(lineChangeDocument(this), uiColours().primary))
{
    setObjectName(QStringLiteral("lyricsEditor.field"));
    setPlaceholderText(QStringLiteral("Write your lyrics…\nHold a word or tap “Chord” to add chords."));
    setCursorWidth(2);
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this, [this] {
        TextStyle style = uiTheme().text.bodyLarge;
        setFont(style.font());
        m_highlighter->setPrimaryColor(uiColours().primary);
        grow();
    });
    new PressAndHold(viewport(), [this] {
        if (onContextMenu)
            onContextMenu(viewport()->mapFromGlobal(QCursor::pos()));
    });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { m_textDirty = true; });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        pushToController();
        grow();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        pushToController();
        revealCaret();
    });
    connect(&m_controller, &ChordHighlightController::changed, this, [this] { pullFromController(); });
    pullFromController();
}

QString LyricsField::rawText() const
{
    QString text = document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

void LyricsField::pullFromController()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const QString text = m_controller.text();
    if (rawText() != text)
        setPlainText(text);
    showControllerSelection();
    m_syncing = false;
    // "\r\n" and "\r" became single breaks in the document: store what it holds, once.
    if (rawText() != m_controller.text())
        pushToController();
}

void LyricsField::showControllerSelection()
{
    const TextSelection selection = m_controller.selection();
    if (!selection.isValid())
        return;
    const bool was = m_syncing;
    m_syncing = true;
    QTextCursor cursor = textCursor();
    const int end = document()->characterCount() - 1;
    cursor.setPosition(std::clamp<int>(static_cast<int>(selection.base), 0, end));
    cursor.setPosition(std::clamp<int>(static_cast<int>(selection.extent), 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_syncing = was;
}

void LyricsField::pushToController()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const QTextCursor cursor = textCursor();
    // A keystroke pushes twice (caret, then text): the 10 KB copy is made once.
    const QString text = m_textDirty ? rawText() : m_controller.text();
    m_textDirty = false;
    m_controller.setValue(text, TextSelection{cursor.anchor(), cursor.position()});
    m_syncing = false;
}

int LyricsField::linesHeight(int lines) const
{
    return lines * fontMetrics().lineSpacing() + static_cast<int>(std::ceil(2 * document()->documentMargin())) +
           2 * frameWidth() + 4;
}

void LyricsField::grow()
{
    // The box grows with its text, at least six lines tall; the page around it scrolls. The plain
    // text layout measures the document in visual lines.
    const int lines = std::max(kMinLines, static_cast<int>(std::ceil(document()->size().height())));
    const int wanted = linesHeight(lines);
    if (height() != wanted)
        setFixedHeight(wanted);
}

QSize LyricsField::sizeHint() const { return {400, height() > 0 ? height() : linesHeight(kMinLines)}; }

QSize LyricsField::minimumSizeHint() const { return {100, linesHeight(kMinLines)}; }

void LyricsField::contextMenuEvent(QContextMenuEvent* event)
{
    if (onContextMenu)
        onContextMenu(event->pos());
    event->accept();
}

void LyricsField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    grow();
}

void LyricsField::revealCaret()
{
    if (!hasFocus())
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            if (!area->widget())
                return;
            const QRect caret = cursorRect();
            const QPoint centre = viewport()->mapTo(area->widget(), caret.center());
            area->ensureVisible(centre.x(), centre.y(), 20, 20 + caret.height() / 2);
            return;
        }
    }
}
