// SPDX-License-Identifier: MIT
// The key map and click bindings as cases that every window's tests drive: the input,
// the waveform library's calls it must make, what the window then shows and whether it
// closed. Free of any window toolkit.
#pragma once

#include <string>
#include <vector>

struct BindingCase {
    std::string Name;
    std::vector<std::string> Input;  // each a key's character, or the name of a control to click
    std::vector<std::string> Calls;  // as the recording stand-in library writes them
    std::string Shown;               // frequency, note and octave texts and bar position: "440Hz A +0 40"
    bool Closes = false;
};

// Everything but the save and the web page, whose dialog and browser belong to each window.
std::vector<BindingCase> BindingCases();
