/*
 * Registers the open note editors' flush with a window's close handling; a null window is ignored.
 */
#include "features/notes/editor/close_flush.h"

#include "kit/furniture/close_flush.h"
#include "features/notes/editor/note_editor_screen.h"

#include <QWidget>

void flushEditorsBeforeClose(QWidget* window)
{
    if (!window)
        return;
    addCloseFlush(window, [] { return NoteEditorScreen::flushOpenEditors(); });
    holdCloseForFlushes(window);
}
