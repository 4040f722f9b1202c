/*
 * Registers the editors' flush on the window and then holds its close for it; a null window is
 * ignored.
 */
#include "features/notes/screens/editor/close_flush.h"

#include "features/notes/screens/editor/note_editor_screen.h"
#include "kit/furniture/close_flush.h"

#include <QWidget>

void flushEditorsBeforeClose(QWidget* window)
{
    if (!window)
        return;
    addCloseFlush(window, [] { return NoteEditorScreen::flushOpenEditors(); });
    holdCloseForFlushes(window);
}
