#include "kit/ui/word_capitalisation.h"

#include <QLineEdit>

void capitaliseWordsAsTyped(QLineEdit* edit)
{
    // textEdited comes from the user's edits only; the program's setText is left alone.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int caret = edit->cursorPosition();
        const int at = caret - 1;
        if (edit->hasSelectedText() || at < 0 || at >= text.size() || !text[at].isLower() || (at > 0 && !text[at - 1].isSpace()))
            return;
        // Through the field's own editing, so that Undo first takes the capital back.
        edit->setSelection(at, 1);
        edit->insert(text[at].toUpper());
        edit->setCursorPosition(caret);
    });
}
