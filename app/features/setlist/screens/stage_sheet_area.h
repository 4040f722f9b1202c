#pragma once

#include <QScrollArea>

// The stage's scroll view of the lyric sheet. It covers the whole stage body, so that a tap
// anywhere, on the set clock's band or on the tap hint too, reaches the sheet; but it shows the
// sheet only between those bands, so nothing drawn there ever lies over a line.
class StageSheetArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit StageSheetArea(QWidget* parent = nullptr);

    // Shows the sheet below headBottom and above footTop (both from the area's top) once the area
    // has its size. The padding around the lines shrinks by what each band takes: every line
    // stands where it would with no bands, and the scroll range stays the same.
    void keepClear(int screenHeight, int headBottom, int footTop);
};
