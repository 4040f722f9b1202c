/*
 * Puts a plain-text edit in a TextFieldBox and sets the edit's height from its text. What can
 * change the wrapped lines or their height ends in fitLines: edits, resizes seen by the event
 * filter, new line limits and theme changes. applyTheme uses the label, the edit and the box, so
 * the constructor calls it last.
 */
#include "kit/ui/text_area.h"

#include "kit/ui/text_field_box.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TextArea::TextArea(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new TextLabel({}, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    m_label->setObjectName(name + QStringLiteral(".label"));
    m_label->setContentsMargins(2, 0, 0, 0);
    m_label->hide();
    m_edit = new QPlainTextEdit;
    m_edit->setObjectName(name + QStringLiteral(".field"));
    m_edit->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next widget instead of typing a tab character, so the keyboard can leave
    // the field.
    m_edit->setTabChangesFocus(true);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Past the most lines the text follows the caret and the wheel; a bar would crowd the box.
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->document()->setDocumentMargin(2);
    m_edit->installEventFilter(this);
    texts->addWidget(m_label);
    texts->addWidget(m_edit);
    m_box = new TextFieldBox(this, name, texts, m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this]() {
        fitLines();
        emit textChanged(m_edit->toPlainText());
    });
    connect(&UiTheme::instance(), &UiTheme::changed, this, &TextArea::applyTheme);
    applyTheme();
}

QString TextArea::text() const { return m_edit->toPlainText(); }

// Passes through the edit's textChanged, so a text set by code also refits the height and emits
// this class's textChanged.
void TextArea::setText(const QString& text) { m_edit->setPlainText(text); }

void TextArea::setLabel(const QString& label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    // The box pads less above and below when a label shows, so its padding has to be set again.
    applyTheme();
}

void TextArea::setHint(const QString& hint) { m_edit->setPlaceholderText(hint); }

void TextArea::setIconName(const QString& glyph)
{
    // Only the first call makes room for the glyph and so changes the padding; later ones just
    // swap the glyph.
    if (m_box->setIconName(glyph, Qt::AlignTop))
        applyTheme();
}

void TextArea::setLines(int least, int most)
{
    // Keeps 1 ≤ least ≤ most, which std::clamp in fitLines relies on: (0, 0) becomes 1 and 1, (4,
    // 2) becomes 4 and 4.
    m_least = std::max(1, least);
    m_most = std::max(m_least, most);
    fitLines();
}

bool TextArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_box->showFocus(event->type() == QEvent::FocusIn, m_label);
        } else if (event->type() == QEvent::Resize) {
            // Wrapping changes with the width, and with it the lines the text takes.
            fitLines();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextArea::fitLines()
{
    // Visual lines of the wrapped text, within the least and most the field shows.
    int lines = 0;
    // A block is one paragraph. One not laid out yet reports no lines and counts as one.
    // Paragraphs wrapping to 1, 2 and 1 lines give 4, which the default limits cut to 3.
    for (QTextBlock block = m_edit->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_least, m_most);
    const QFontMetricsF metrics(m_edit->font());
    const int margins = int(2 * m_edit->document()->documentMargin()) + m_edit->contentsMargins().top()
        + m_edit->contentsMargins().bottom() + 2 * m_edit->frameWidth();
    // With a line spacing of 19.2, three lines take 57.6, rounded up to 58, plus 4 for the
    // document margin of 2 on each side.
    const int height = int(std::ceil(metrics.lineSpacing() * lines)) + margins;
    // Fixing the height resizes the edit, and that event calls fitLines again; the check ends the
    // loop once the height is in place. The minimum is compared too, since the height may match by
    // chance without being fixed.
    if (m_edit->height() != height || m_edit->minimumHeight() != height)
        m_edit->setFixedHeight(height);
}

void TextArea::applyTheme()
{
    const Theme& theme = uiTheme();
    const TextFieldStyle& style = theme.components.textField;
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // window is not shown yet, and lose the label's padding.
    m_box->pad(style, !m_label->isHidden());
    m_edit->setFont(theme.text.bodyLarge.font());
    const QColor text = theme.colors.onSurface;
    const QColor selection = withOpacity(theme.colors.primary, 0.35);
    // HexArgb keeps the selection's alpha, which a plain name() would drop.
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0px;"
                                         " margin: 0px; color: %1; selection-background-color: %2; }")
                              .arg(text.name(QColor::HexArgb), selection.name(QColor::HexArgb)));
    TextFieldBox::colourEdit(m_edit, style, text);
    // Comes after setFont, because the height is measured in the edit's current font.
    fitLines();
    m_box->update();
}
