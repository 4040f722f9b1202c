/*
 * Funnels text and caret changes through one setter that fits the selection to the incoming text
 * and stores both before notifying, so slots read a matching pair.
 */
#include "features/lyrics/chord_highlight_controller.h"

namespace {

qsizetype clampOffset(qsizetype offset, qsizetype length)
{
    return offset < 0 ? -1 : std::min(offset, length);
}

} // namespace

ChordHighlightController::ChordHighlightController(const QString& text, QObject* parent)
    : QObject(parent)
    , m_text(text)
{
}

void ChordHighlightController::setValue(const QString& text, TextSelection selection)
{
    const TextSelection clamped{clampOffset(selection.base, text.size()),
                                clampOffset(selection.extent, text.size())};
    // Compared after clamping: offset 9 on an unchanged 5-unit text equals a stored 5, so nothing
    // is emitted.
    if (text == m_text && clamped == m_selection)
        return;
    m_text = text;
    m_selection = clamped;
    emit changed();
}

void ChordHighlightController::setText(const QString& text)
{
    setValue(text, TextSelection{});
}
