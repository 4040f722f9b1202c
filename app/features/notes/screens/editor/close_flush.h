#pragma once

class QWidget;

// Holds the main window's close until every open song editor has written what it holds (a take
// being recorded is stopped and attached first), at most 5 s, so nothing typed is lost on quit.
void flushEditorsBeforeClose(QWidget* window);
