// SPDX-License-Identifier: MIT
#include "platform/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void Diagnose(const char *format, ...)
{
    // Looked up once, at the first call: setting or clearing the variable later changes nothing.
    // Its presence counts, not its value.
    static const bool wanted = std::getenv("QUELMO_WAV_DIAGNOSTICS") != nullptr;
    if (!wanted) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("quelmo_wav: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}
