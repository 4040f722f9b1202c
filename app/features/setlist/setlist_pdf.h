#pragma once

#include "features/setlist/pdf_fonts.h"
#include "features/setlist/setlist_figures.h"

#include <QByteArray>
#include <QHash>

#include <qcoro/qcorotask.h>

// What a setlist PDF holds: the running order on its own, or followed by one section per song
// with its lyrics and chords.
enum class SetlistPdfMode { runningOrder, songbook };

// Everything one PDF build needs, copied so that it can run on a worker.
struct SetlistPdfJob {
    Setlist setlist;
    QHash<QString, Song> songs; // the rows' songs found in the library, by id
    SetlistPdfMode mode = SetlistPdfMode::runningOrder;
};

// The job's setlist with copies of the songs its rows name.
SetlistPdfJob setlistPdfJob(const Setlist& setlist, const SongLookup& songById, SetlistPdfMode mode);

// The PDF (A4, the two Noto Sans faces embedded) built on the calling thread. Throws
// SetlistPdfError when a font file is missing or unreadable.
QByteArray renderSetlistPdf(const SetlistPdfJob& job);

// renderSetlistPdf on a worker, from copies taken at the call.
QCoro::Task<QByteArray> buildSetlistPdf(Setlist setlist, SongLookup songById, SetlistPdfMode mode);
