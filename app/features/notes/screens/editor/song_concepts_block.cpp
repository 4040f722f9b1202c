/*
 * Shows one text model in two forms, a compact card with a one-line preview and a full card with
 * an editable field. Both are built at once by build(), and a tap on the compact card swaps which
 * one is visible. Edits go from the field to the model, and each change the model signals comes
 * back to both the field and the preview.
 */
#include "features/notes/screens/editor/song_concepts_block.h"

#include "features/notes/screens/editor/section_card.h"
#include "kit/furniture/text_controller.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A plain multi-line field that grows with its text, bound to a text model both ways.
QTextEdit* growingField(const QString& name, const QString& hint, int minLines)
{
    auto* edit = new QTextEdit;
    edit->setObjectName(name);
    edit->setAcceptRichText(false);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sets the height to the larger of the minimum and the text's own height, plus the frame. With
    // 3 lines of 20 px and a document margin of 4, the minimum is 68: a text 50.4 high still gets
    // 68, one 90.2 high gets 91. Rounding up matters because the scroll bars are off and a cut
    // last line could not be reached.
    auto fit = [edit, minLines]() {
        const int chrome = std::max(0, edit->height() - edit->viewport()->height());
        const int least = minLines * edit->fontMetrics().lineSpacing() + int(edit->document()->documentMargin() * 2);
        edit->setFixedHeight(std::max(least, int(std::ceil(edit->document()->size().height()))) + chrome);
    };
    // The document's size also changes when the width alters the line wrapping, so the height
    // follows a resize as well as typing.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    followTheme(edit, fit);
    return edit;
}

void bindField(QTextEdit* edit, TextController& model)
{
    // Filled before the connections exist, so the initial load is not written back to the model as
    // an edit.
    edit->setPlainText(model.text());
    QObject::connect(edit, &QTextEdit::textChanged, &model, [edit, &model]() { model.setText(edit->toPlainText()); });
    QObject::connect(&model, &TextController::textChanged, edit, [edit](const QString& text) {
        // Ends the round trip: typing sets the model, whose signal returns here with the same
        // text. Calling setPlainText then would also reset the caret and the undo history.
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    });
}

} // namespace

SongConceptsBlock::SongConceptsBlock(TextController& body, QObject* owner) : m_body(body), m_owner(owner) {}

QWidget* SongConceptsBlock::build()
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    auto* compact = new Card;
    compact->setObjectName(QStringLiteral("songEditor.conceptsCompact"));
    compact->setClickable(true);
    auto* row = new QHBoxLayout(compact);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("lightbulb"), 19, &ColorScheme::primary, compact));
    auto* title = new TextLabel(QStringLiteral("Concepts"), &TypeScale::titleSmall, &ColorScheme::onSurface, compact);
    title->setWeight(QFont::Bold);
    row->addWidget(title);
    m_conceptsPreview = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, compact);
    m_conceptsPreview->setObjectName(QStringLiteral("songEditor.conceptsPreview"));
    m_conceptsPreview->setMaximumLines(1);
    // The Ignored policy keeps a long preview from widening the card; the label just takes the
    // width left in the row.
    m_conceptsPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_conceptsPreview, 1);
    m_conceptsCompact = compact;
    column->addWidget(compact);

    m_conceptsCard = new SectionCard(QStringLiteral("lightbulb"), QStringLiteral("Concepts"),
        QStringLiteral("songEditor.concepts"));
    m_conceptsEdit = growingField(QStringLiteral("songEditor.conceptsField"),
        QStringLiteral("Mood, story, structure, references\u2026"), 3);
    bindField(m_conceptsEdit, m_body);
    m_conceptsCard->content()->addWidget(m_conceptsEdit);
    m_conceptsCard->hide();
    column->addWidget(m_conceptsCard);

    // The owner is the context, so the connection ends with it. The lambda uses this block, which
    // therefore has to live as long as the owner.
    QObject::connect(&m_body, &TextController::textChanged, m_owner, [this]() { refreshPreview(); });
    refreshPreview();
    QObject::connect(compact, &Card::clicked, m_owner, [this]() {
        m_conceptsCompact->hide();
        m_conceptsCard->show();
        // An empty text opens ready for typing, while an existing one is only revealed, without
        // taking the focus.
        if (m_body.text().trimmed().isEmpty())
            m_conceptsEdit->setFocus();
    });
    return holder;
}

void SongConceptsBlock::refreshPreview()
{
    QString text = m_body.text().trimmed();
    // Line breaks become spaces to fit one line: "Sad\nslow" shows as "Sad slow". A text of blanks
    // alone counts as empty and shows the prompt.
    text.replace(u'\n', u' ');
    m_conceptsPreview->setText(text.isEmpty() ? QStringLiteral("Mood, story, references \u2014 tap to add") : text);
}
