// SPDX-License-Identifier: MIT
#include "failure_text.h"

#include <windows.h>

// Turns the calling thread's last error into text, reading the code before another call can
// replace it.
std::string LibraryFailureText()
{
    const DWORD error = GetLastError();
    if (error == ERROR_DEVICE_NOT_CONNECTED) return "No sound output";
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    // Reached when the system has no text for the code or only trimmed characters.
    if (length == 0) return "system error " + std::to_string(error);
    return std::string(text, length);
}
