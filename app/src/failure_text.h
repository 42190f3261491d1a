// SPDX-License-Identifier: MIT
// Why the waveform library's last call failed, in words for the user.
#pragma once

#include <string>

// From the cause the library left (errno, or GetLastError() on Windows): "No sound
// output" where there is no sound output, otherwise the system's own text.
std::string LibraryFailureText();
