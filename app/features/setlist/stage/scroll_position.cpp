/*
 * Reduces a scroll view to a fraction and decides when a change in it is worth drawing.
 */
#include "features/setlist/stage/scroll_position.h"

#include <algorithm>
#include <cmath>

double scrollFraction(const ScrollPosition& position)
{
    if (!position.isLaidOut())
        return 0;
    const double extent = position.maxExtent();
    // Written as a negation so that a NaN extent also gives 0.
    if (!(extent > 0))
        return 0;
    const double fraction = position.offset() / extent;
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

bool progressNeedsRedraw(double drawn, double next)
{
    // From 0 to 0.004 redraws, from 0.500 to 0.504 does not.
    return std::abs(next - drawn) >= 0.01 || ((drawn == 0) != (next == 0));
}
