// SPDX-License-Identifier: MIT
#include "screen_place.h"

#include <algorithm>

namespace {

// One axis: a span of the given length starting at start, kept within the area's span.
int PlaceWithin(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

ScreenRect PlaceOnScreen(const ScreenRect &window, const ScreenRect &area)
{
    return {PlaceWithin(window.Left, window.Width, area.Left, area.Width),
            PlaceWithin(window.Top, window.Height, area.Top, area.Height), window.Width, window.Height};
}
