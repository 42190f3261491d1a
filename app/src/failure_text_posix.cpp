// SPDX-License-Identifier: MIT
#include "failure_text.h"

#include <cerrno>
#include <cstring>

// Copies errno first, before building a string could overwrite it.
std::string LibraryFailureText()
{
    const int error = errno;
    if (error == ENODEV) return "No sound output";
    return std::strerror(error);
}
