#pragma once

class Card;
class QObject;
class QTextEdit;
class QWidget;
class SectionCard;
class TextController;
class TextLabel;

// The song editor's Concepts: a one-line card with a preview of the text until it is tapped, then
// the card with a field that grows with its text, bound to the song's body both ways.
class SongConceptsBlock final
{
public:
    // owner: the editor, which the connections live by.
    SongConceptsBlock(TextController& body, QObject* owner);

    QWidget* build();

private:
    void refreshPreview();

    TextController& m_body;
    QObject* m_owner;
    QWidget* m_conceptsCompact = nullptr;
    TextLabel* m_conceptsPreview = nullptr;
    SectionCard* m_conceptsCard = nullptr;
    QTextEdit* m_conceptsEdit = nullptr;
};
