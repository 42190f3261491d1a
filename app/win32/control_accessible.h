// SPDX-License-Identifier: MIT
// What assistive technology (Microsoft Active Accessibility, and UI Automation through
// it) is told of a control: the system's own account of it, with the window's name,
// role, state, description and value in place of the system's.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct AccessibleFacts {
    std::wstring Name;
    long Role;   // ROLE_SYSTEM_...
    long State;  // STATE_SYSTEM_... flags added to the system's
    std::wstring Description, Value;
};

// The answer to WM_GETOBJECT (wParam, lParam) sent to control: for its client area an
// accessible object whose facts come from facts() at each question; for anything else
// 0, so that the system answers.
LRESULT AnswerGetObject(HWND control, WPARAM wParam, LPARAM lParam, std::function<AccessibleFacts()> facts);
