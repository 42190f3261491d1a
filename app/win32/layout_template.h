// SPDX-License-Identifier: MIT
// Reads the window's layout from its extended dialog template resource, keeping the
// numbers as pixels.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct LayoutItem {
    int Id;
    std::wstring ClassName, Text;
    DWORD Style;
    RECT Place;  // left, top, right, bottom, relative to the item's parent
};

struct Layout {
    std::wstring Caption;
    DWORD Style;
    RECT Place;
    std::vector<LayoutItem> Items;
};

// The layout of dialog template resource id; throws std::runtime_error where it is
// missing or not an extended template.
Layout LoadLayout(HINSTANCE instance, int id);
