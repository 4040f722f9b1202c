#include "features/setlist/screens/stage_sheet_area.h"

#include <QLayout>

#include <algorithm>

namespace {
constexpr int kSideInset = 20;
// The first line starts below the upper part of the screen; the last can come up to just below
// its middle.
constexpr double kTopShare = 0.42;
constexpr double kBottomShare = 0.55;
} // namespace

StageSheetArea::StageSheetArea(QWidget* parent) : QScrollArea(parent) {}

void StageSheetArea::keepClear(int screenHeight, int headBottom, int footTop)
{
    const int head = std::clamp(headBottom, 0, height());
    const int foot = std::clamp(height() - footTop, 0, height() - head);
    setViewportMargins(0, head, 0, foot);
    if (QWidget* content = widget(); content && content->layout())
        content->layout()->setContentsMargins(kSideInset, std::max(0, int(screenHeight * kTopShare) - head), kSideInset,
            std::max(0, int(screenHeight * kBottomShare) - foot));
}
