// SPDX-License-Identifier: MIT
// Where a window goes on the screen, free of any window toolkit.
#pragma once

struct ScreenRect {
    int Left, Top, Width, Height;
};

// The window moved the least distance that puts it wholly inside the area (where it
// is, if it fits there). A window larger than the area keeps its top left corner on it.
ScreenRect PlaceOnScreen(const ScreenRect &window, const ScreenRect &area);
