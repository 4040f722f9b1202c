#include "features/setlist/screens/stage_sheet_place.h"

#include <algorithm>

namespace {
constexpr int kSideInset = 20;
// The first line starts below the upper part of the screen; the last can come up to just below
// its middle.
constexpr double kTopShare = 0.42;
constexpr double kBottomShare = 0.55;
} // namespace

StageSheetPlace placeStageSheet(const QRect& body, int screenHeight, int headBottom, int footTop)
{
    const int top = std::clamp(body.top() + headBottom, body.top(), body.top() + body.height());
    const int bottom = std::clamp(body.top() + footTop, top, body.top() + body.height());
    const int headBand = top - body.top();
    const int footBand = body.top() + body.height() - bottom;
    StageSheetPlace place;
    place.area = QRect(body.left(), top, body.width(), bottom - top);
    place.padding = QMargins(kSideInset, std::max(0, int(screenHeight * kTopShare) - headBand), kSideInset,
        std::max(0, int(screenHeight * kBottomShare) - footBand));
    return place;
}
