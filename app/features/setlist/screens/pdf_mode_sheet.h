#pragma once

#include "features/setlist/setlist_pdf.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// "Running order" or "Songbook" (announcing its pages); nothing when dismissed. Parts
// "songbook.runningOrder", "songbook.songbook", "songbook.pages".
QCoro::Task<std::optional<SetlistPdfMode>> choosePdfMode(QWidget* context, int songbookPages);
