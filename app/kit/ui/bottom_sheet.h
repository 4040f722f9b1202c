#pragma once

#include "kit/ui/route.h"

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

struct BottomSheetOptions
{
    // A drag handle at the top; dragging it down far enough closes a dismissible sheet.
    bool showDragHandle = false;
    // Scroll-controlled: the sheet may grow to the full height instead of 9/16 of it.
    bool fullHeight = false;
    // A click on the scrim, Escape or the handle's drag closes it with nothing.
    bool dismissible = true;
    // A set height (SheetHeight::fraction(0.7), SheetHeight::fixed(420)) whatever the content
    // prefers; the content scrolls inside it.
    std::optional<SheetHeight> height{};
    QString name = QStringLiteral("sheet");
};

// Shows content as a modal bottom sheet on the navigator nearest to context: surface container
// low, top corners of 28, square bottom, at most 640 wide, the content scrolling when it is
// taller than the sheet may be. Completes with the result it was closed with (see closeRouteOf),
// or nothing. Throws std::logic_error when context has no navigator.
QCoro::Task<QVariant> showBottomSheet(QWidget* context, QWidget* content, BottomSheetOptions options = {});
