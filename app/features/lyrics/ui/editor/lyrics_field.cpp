#include "features/lyrics/ui/editor/lyrics_field.h"

#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_highlighter.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/ui_theme.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <QScopedValueRollback>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinLines = 6;

using Span = LyricsField::LineSpan;

// The plain-text layout widens every change by its removed length, so the highlighter's restyling
// of the typed line (merged into the keystroke's change) seems to reach the next line and the
// whole box repaints on every key. A change that stays inside one line, with the line count
// unchanged, is reported as that line alone: it is laid out and repainted by itself.
class LineChangeLayout final : public QPlainTextDocumentLayout
{
    static constexpr int kFewLines = 3;

public:
    explicit LineChangeLayout(QTextDocument* document)
        : QPlainTextDocumentLayout(document), m_blocks(document->blockCount())
    {
    }

    // Where the repainted line's text ran when it was last repainted alone, if nothing else
    // changed it since and it still has as many lines; then remembers where it runs now.
    std::optional<Span> swapSpan(const QTextBlock& block, Span now)
    {
        const int lines = block.layout()->lineCount();
        const bool known = m_before && block.blockNumber() == m_beforeBlock && lines == m_beforeLines;
        const std::optional<Span> before = known ? m_before : std::nullopt;
        m_before.reset();
        m_spanBlock = block.blockNumber();
        m_span = now;
        m_spanLines = lines;
        return before;
    }

    // The lines were laid out anew (another width or font).
    void forgetSpan()
    {
        m_spanBlock = -1;
        m_before.reset();
        m_rectBlock = -1;
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        // The base asks where the changed line stood before it lays the line out; the change has
        // already emptied the line's layout, so answering by layout would lay it out twice.
        if (m_rectBefore && block.layout()->lineCount() == 0 && block.blockNumber() == m_rectBeforeBlock) {
            const QRectF before = *m_rectBefore;
            m_rectBefore.reset();
            return before;
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        const QTextDocument* doc = document();
        const int blocks = doc->blockCount();
        const QTextBlock block = doc->findBlock(from);
        const bool oneLine = blocks == m_blocks && added > 0 && block == doc->findBlock(from + added - 1);
        const int reported = oneLine ? 0 : removed;
        // The base lays a change inside one line out in place, the others from scratch.
        const bool inPlace = blocks == m_blocks && block.isValid() && block.length() > 0
            && block == doc->findBlock(std::max(0, from + reported + added - 1));
        // A backspace at a line's end restyles the line under it too: a few lines laid out in
        // place cost less than the whole box repainted. The change runs [from, from + added) now.
        if (blocks == m_blocks && !inPlace && block.isValid() && added > 0) {
            const QTextBlock last = doc->findBlock(from + added - 1);
            if (last.isValid() && last.blockNumber() - block.blockNumber() < kFewLines) {
                for (QTextBlock line = block;; line = line.next()) {
                    documentChanged(line.position(), 0, line.length());
                    if (line == last)
                        return;
                }
            }
        }
        const int number = inPlace ? block.blockNumber() : -1;
        m_blocks = blocks;
        // Only the one line's own repaint that follows may use what it was.
        m_before.reset();
        if (m_spanBlock >= 0 && number == m_spanBlock) {
            m_before = m_span;
            m_beforeBlock = m_spanBlock;
            m_beforeLines = m_spanLines;
        }
        m_spanBlock = -1;
        // Where the line stood is known from its last change while it keeps its line count.
        if (inPlace && number == m_rectBlock && block.lineCount() == m_rectLines) {
            m_rectBefore = m_rect;
            m_rectBeforeBlock = number;
        }
        m_rectBlock = -1;
        QPlainTextDocumentLayout::documentChanged(from, reported, added);
        m_rectBefore.reset();
        if (inPlace && block.layout()->lineCount() > 0) {
            m_rect = QPlainTextDocumentLayout::blockBoundingRect(block);
            m_rectBlock = number;
            m_rectLines = block.lineCount();
        }
    }

private:
    int m_blocks;
    int m_spanBlock = -1;
    Span m_span;
    int m_spanLines = 0;
    std::optional<Span> m_before;
    int m_beforeBlock = -1;
    int m_beforeLines = 0;
    // The bounds of the line last laid out in place, with its line count then.
    int m_rectBlock = -1;
    QRectF m_rect;
    int m_rectLines = 0;
    mutable std::optional<QRectF> m_rectBefore;
    int m_rectBeforeBlock = -1;
};

Span spanOf(const QTextBlock& block)
{
    Span span{1e9, -1e9};
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QRectF rect = layout->lineAt(i).naturalTextRect();
        span.left = std::min(span.left, rect.left());
        span.right = std::max(span.right, rect.right());
    }
    return span;
}

// The box's own document on that layout, for the highlighter to style. The layout's repaint of
// one line reaches across the whole box (the floating rail and rhyme panel over its far end
// with it): onLine repaints it instead.
QTextDocument* lineChangeDocument(QPlainTextEdit* edit, std::function<void(const QTextBlock&)> onLine)
{
    auto* document = new QTextDocument(edit);
    auto* layout = new LineChangeLayout(document);
    document->setDocumentLayout(layout);
    edit->setDocument(document);
    QObject::disconnect(layout, &QAbstractTextDocumentLayout::updateBlock, nullptr, nullptr);
    QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock, edit, std::move(onLine));
    return document;
}

} // namespace

LyricsField::LyricsField(ChordHighlightController& controller, QWidget* parent)
    : QPlainTextEdit(parent), m_controller(controller),
      m_highlighter(new ChordHighlighter(lineChangeDocument(this, [this](const QTextBlock& block) { repaintLine(block); }),
                                         uiColours().primary))
{
    setObjectName(QStringLiteral("lyricsEditor.field"));
    setPlaceholderText(QStringLiteral("Write your lyrics…\nHold a word or tap “Chord” to add chords."));
    setCursorWidth(2);
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Any line may be the viewport's first, also near the end of the text.
    setCenterOnScroll(true);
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
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        pushToController();
        grow();
        // The caret may have been revealed before the box grew to hold its new line.
        if (m_grown)
            revealCaret();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        pushToController();
        revealCaret();
    });
    connect(&m_controller, &ChordHighlightController::changed, this, [this] { pullFromController(); });
    // The edit scrolls itself (to the caret, or after lines came or went above) with the scroll
    // bar's signals blocked; it does announce the repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followOwnScroll(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this] { followOwnScroll(); });
    // The caret's signal comes between the change and the text's: a keystroke reaches the
    // controller once, with its new text and caret together.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        m_textDirty = true;
        followChange(from, removed, added);
        if (from < m_anchorPosition)
            forgetAnchor();
    });
    pullFromController();
    watchAncestors();
}

QString LyricsField::rawText() const
{
    if (!m_textKnown) {
        m_text = document()->toRawText();
        m_text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
        m_textKnown = true;
    }
    return m_text;
}

void LyricsField::followChange(int from, int removed, int added)
{
    if (!m_textKnown)
        return;
    constexpr int kCharByChar = 256;
    const int length = document()->characterCount() - 1; // without the closing separator
    if (from < 0 || from + removed > m_text.size() || from + added > length) {
        m_textKnown = false;
        return;
    }
    QString inserted;
    if (added <= kCharByChar) {
        inserted.resize(added);
        for (int i = 0; i < added; ++i)
            inserted[i] = document()->characterAt(from + i);
    } else {
        QTextCursor span(document());
        span.setPosition(from);
        span.setPosition(from + added, QTextCursor::KeepAnchor);
        inserted = span.selectedText();
    }
    inserted.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    m_text.replace(from, removed, inserted);
    if (m_text.size() != length)
        m_textKnown = false;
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
    if (height() == wanted)
        return;
    setFixedHeight(wanted);
    m_grown = true;
}

QSize LyricsField::sizeHint() const { return {400, height() > 0 ? height() : linesHeight(kMinLines)}; }

QSize LyricsField::minimumSizeHint() const { return {100, linesHeight(kMinLines)}; }

void LyricsField::contextMenuEvent(QContextMenuEvent* event)
{
    if (onContextMenu)
        onContextMenu(event->pos());
    event->accept();
}

void LyricsField::forgetLineSpan()
{
    if (auto* layout = dynamic_cast<LineChangeLayout*>(document()->documentLayout()))
        layout->forgetSpan();
}

void LyricsField::resizeEvent(QResizeEvent* event)
{
    // A new width wraps the lines anew.
    if (event->oldSize().width() != event->size().width()) {
        forgetAnchor();
        forgetLineSpan();
    }
    QPlainTextEdit::resizeEvent(event);
    grow();
}

void LyricsField::wheelEvent(QWheelEvent* event)
{
    // The page scrolls, never the box.
    event->ignore();
}

bool LyricsField::event(QEvent* event)
{
    const bool result = QPlainTextEdit::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        forgetAnchor();
        forgetLineSpan();
        requestSlice();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        requestSlice();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        requestSlice();
        break;
    default:
        break;
    }
    return result;
}

bool LyricsField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            requestSlice();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
            requestSlice();
            break;
        default:
            break;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void LyricsField::watchAncestors()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget* up = parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        up->installEventFilter(this);
        m_ancestors.append(up);
    }
}

void LyricsField::requestSlice()
{
    if (m_sliceQueued)
        return;
    m_sliceQueued = true;
    // Before the next paint, once the page's scroll or layout has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sliceQueued = false;
            syncSlice();
        },
        Qt::QueuedConnection);
}

QRect LyricsField::shownRect() const
{
    constexpr int kFar = 1 << 24;
    QRect shown(-kFar, -kFar, 2 * kFar, 2 * kFar);
    QPoint origin; // the ancestor's top left in the box's coordinates
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget();) {
        origin -= w->pos();
        w = w->parentWidget();
        shown &= QRect(origin, w->size());
    }
    return shown;
}

void LyricsField::repaintLine(const QTextBlock& block)
{
    QRectF line = blockBoundingGeometry(block).translated(contentOffset());
    const Span after = spanOf(block);
    std::optional<Span> before;
    if (auto* layout = dynamic_cast<LineChangeLayout*>(document()->documentLayout()))
        before = layout->swapSpan(block, after);
    if (before) {
        // Antialiased edges, a bold chord's overhang and the caret stay inside the margin.
        constexpr qreal kMargin = 8;
        const qreal origin = line.left();
        line.setLeft(std::max(origin, origin + std::min(before->left, after.left) - kMargin));
        line.setRight(std::min(line.right(), origin + std::max(before->right, after.right) + kMargin));
    } else {
        // The line may have been wider before.
        line.setRight(viewport()->width());
    }
    const QRect dirty = line.toAlignedRect().adjusted(-1, -1, 1, 1) & viewport()->rect();
    if (dirty.isEmpty())
        return;
    viewport()->update(dirty);
    emit updateRequest(dirty, 0);
}

void LyricsField::forgetAnchor()
{
    m_anchorBlock = 0;
    m_anchorPosition = 0;
    m_anchorTop = 0;
}

QTextBlock LyricsField::walkFromAnchor(const std::function<int(int number, qreal top, qreal height)>& direction)
{
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QTextBlock block = document()->findBlockByNumber(m_anchorBlock);
    qreal top = m_anchorTop;
    int number = m_anchorBlock;
    if (!block.isValid()) {
        block = document()->firstBlock();
        top = 0;
        number = 0;
    }
    for (;;) {
        const int step = direction(number, top, layout->blockBoundingRect(block).height());
        if (step > 0 && block.next().isValid()) {
            top += layout->blockBoundingRect(block).height();
            block = block.next();
            ++number;
        } else if (step < 0 && block.previous().isValid()) {
            block = block.previous();
            top -= layout->blockBoundingRect(block).height();
            --number;
        } else {
            break;
        }
    }
    m_anchorBlock = number;
    m_anchorPosition = block.position();
    m_anchorTop = top;
    return block;
}

void LyricsField::placeSlice(int topLine, std::optional<int> bottom)
{
    const QScopedValueRollback<bool> guard(m_slicing, true);
    const QTextBlock first = document()->findBlockByLineNumber(topLine);
    if (!first.isValid())
        return;
    const int target = first.blockNumber();
    const QTextBlock block = walkFromAnchor([target](int number, qreal, qreal) {
        return target > number ? 1 : target < number ? -1 : 0;
    });
    // Where the edit puts this line at the viewport's top (the first line keeps the margin).
    const int lineInBlock = topLine - block.firstLineNumber();
    qreal top = 0;
    if (block.blockNumber() > 0 || lineInBlock > 0) {
        top = document()->documentMargin() + m_anchorTop;
        if (lineInBlock > 0 && lineInBlock <= block.layout()->lineCount())
            top += block.layout()->lineAt(lineInBlock - 1).naturalTextRect().bottom();
    }
    const int inner = contentsRect().height();
    const int sliceTop = std::clamp(static_cast<int>(std::lround(top)), 0, std::max(0, inner - 1));
    const int sliceBottom =
        std::clamp(bottom.value_or(sliceTop + viewport()->height()), sliceTop + 1, std::max(sliceTop + 1, inner));
    const QMargins margins(0, sliceTop, 0, std::max(0, inner - sliceBottom));
    const bool moved = viewportMargins() != margins;
    if (moved)
        setViewportMargins(margins);
    if (verticalScrollBar()->value() != topLine)
        verticalScrollBar()->setValue(topLine);
    m_sliceLine = verticalScrollBar()->value();
    if (moved)
        viewport()->update();
}

void LyricsField::followOwnScroll()
{
    if (m_slicing || verticalScrollBar()->value() == m_sliceLine)
        return;
    // The viewport moves with its first line at once, then goes back over what the page shows.
    placeSlice(verticalScrollBar()->value(), std::nullopt);
    requestSlice();
}

void LyricsField::syncSlice()
{
    if (m_slicing || !isVisible())
        return;
    const QRect area = contentsRect();
    const int inner = area.height();
    const QRect shown = shownRect().translated(0, -area.top());
    const int spare = 2 * fontMetrics().lineSpacing();
    int top = shown.isEmpty() ? 0 : std::clamp(shown.top(), 0, inner);
    const int bottom = std::min(inner, (shown.isEmpty() ? 0 : std::clamp(shown.bottom() + 1, top, inner)) + spare);
    top = std::min(top, std::max(0, bottom - spare));
    const qreal y = top - document()->documentMargin();
    const QTextBlock block = walkFromAnchor([y](int, qreal blockTop, qreal height) {
        return y >= blockTop + height ? 1 : y < blockTop ? -1 : 0;
    });
    placeSlice(block.firstLineNumber(), bottom);
}

void LyricsField::revealCaret()
{
    if (!hasFocus())
        return;
    // The caret's place is known only inside the viewport: bring it in first.
    ensureCursorVisible();
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            if (!area->widget())
                return;
            if (m_grown) {
                // The page's scroll range takes the box's new height through a layout request at
                // each level up to the scroll area, each posted while the one below is handled.
                m_grown = false;
                for (QWidget* w = parentWidget(); w && w != area; w = w->parentWidget())
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            const QRect caret = cursorRect();
            const QPoint centre = viewport()->mapTo(area->widget(), caret.center());
            area->ensureVisible(centre.x(), centre.y(), 20, 20 + caret.height() / 2);
            return;
        }
    }
}
