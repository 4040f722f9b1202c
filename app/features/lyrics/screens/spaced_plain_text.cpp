/*
 * Shows read-only text in a QTextEdit that fixes its own height to that of the wrapped document,
 * so it needs no scroll bars. applyStyle lays font, colours and line spacing on the document and
 * ends in fitHeight. Resize, show and font or style changes call fitHeight again, since each can
 * alter the wrapping or the line height.
 */
#include "features/lyrics/screens/spaced_plain_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

SpacedPlainText::SpacedPlainText(const QString& text, double lineHeight, TextRole style, QWidget* parent)
    : QTextEdit(parent), m_lineHeight(lineHeight), m_style(style)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; }"));
    // Without the document's default margin the measured height is that of the lines alone.
    document()->setDocumentMargin(0);
    setPlainText(text);
    connect(&UiTheme::instance(), &UiTheme::changed, this, &SpacedPlainText::applyStyle);
    applyStyle();
}

void SpacedPlainText::applyStyle()
{
    setFont((uiTheme().text.*m_style).font());
    QPalette pal = palette();
    pal.setColor(QPalette::Text, uiColours().onSurface);
    pal.setColor(QPalette::Highlight, withOpacity(uiColours().primary, 0.35));
    setPalette(pal);
    // The block format carries the spacing; setPlainText resets it, so it is laid on after.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    // ProportionalHeight takes a percentage, so a line height of 1.6 is passed as 160.
    spaced.setLineHeight(m_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spaced);
    fitHeight();
}

void SpacedPlainText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void SpacedPlainText::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // Polishing under the style sheet may set the font after construction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHeight();
}

void SpacedPlainText::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    fitHeight();
}

void SpacedPlainText::fitHeight()
{
    // The width has to be set first, because the document's height depends on where its lines
    // wrap.
    document()->setTextWidth(viewport()->width());
    // The frame and any padding the style sheet gives sit around the viewport.
    const int chrome = this->height() - viewport()->height();
    // Rounding up keeps the last line whole: a document 120.3 high with no chrome gives 121.
    const int height = int(std::ceil(document()->size().height())) + chrome;
    // setFixedHeight leads to another resizeEvent and so back here; the second pass finds the
    // height unchanged and stops.
    if (height != this->height())
        setFixedHeight(height);
}
