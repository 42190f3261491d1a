// SPDX-License-Identifier: MIT
// Where the window goes: where it asks to be if it fits, else the least move onto the area.
#include <gtest/gtest.h>

#include "screen_place.h"

namespace {

struct PlaceCase {
    const char *what;
    ScreenRect area;
    int left, top;  // where the 260 x 84 window asked for at 301,142 goes
};

TEST(ScreenPlace, WholeWindowOnTheAreaMovedTheLeast)
{
    const PlaceCase cases[] = {
        {"fits", {0, 0, 1024, 768}, 301, 142},
        {"fits to the pixel", {0, 0, 561, 226}, 301, 142},
        {"1024 x 768 at scale 2: too far right", {0, 0, 512, 384}, 252, 142},
        {"too far down", {0, 0, 800, 200}, 301, 116},
        {"too far right and down", {0, 0, 400, 200}, 140, 116},
        {"area starts right of and below the place", {400, 300, 800, 600}, 400, 300},
        {"area smaller than the window: top left on it", {10, 20, 200, 60}, 10, 20},
    };
    for (const PlaceCase &c : cases) {
        const ScreenRect placed = PlaceOnScreen({301, 142, 260, 84}, c.area);
        EXPECT_EQ(placed.Left, c.left) << c.what;
        EXPECT_EQ(placed.Top, c.top) << c.what;
        EXPECT_EQ(placed.Width, 260) << c.what;
        EXPECT_EQ(placed.Height, 84) << c.what;
    }
}

}  // namespace
