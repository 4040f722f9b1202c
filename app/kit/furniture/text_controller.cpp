/*
 * Stores a field's text and emits textChanged only when it differs, so a page and a field that
 * write back to each other come to rest.
 */
#include "kit/furniture/text_controller.h"

TextController::TextController(const QString& text, QObject* parent) : QObject(parent), m_text(text) {}

void TextController::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}
