#pragma once

#include <QMargins>
#include <QRect>

// Where the stage's lyric sheet scrolls inside the body, and the padding around its lines.
struct StageSheetPlace {
    QRect area;
    QMargins padding;
};

// The sheet keeps clear of the band above headBottom (the set clock and the cues) and of the band
// below footTop (the tap hint), both measured from the body's top, so nothing drawn there ever
// lies over a line. Its padding shrinks by what each band takes: every line stands where a sheet filling the
// body would put it, and the scroll range stays the same.
StageSheetPlace placeStageSheet(const QRect& body, int screenHeight, int headBottom, int footTop);
