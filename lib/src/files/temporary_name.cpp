// SPDX-License-Identifier: MIT
#include "files/temporary_name.h"

#include <cstring>

#include "platform/random_number.h"

namespace {

constexpr char Prefix[] = ".quelmo_wav.";
constexpr char Suffix[] = ".tmp";

}  // namespace

std::string TemporaryName(unsigned long writer)
{
    return Prefix + std::to_string(writer) + "." + std::to_string(RandomNumber()) + Suffix;
}

bool IsTemporaryName(const char *name)
{
    // Less the terminating zero, which sizeof counts.
    const size_t prefix = sizeof Prefix - 1;
    if (std::strncmp(name, Prefix, prefix) != 0) return false;
    const char *at = name + prefix;
    for (int number = 0; number < 2; ++number) {
        const char *digits = at;
        while (*at >= '0' && *at <= '9') ++at;
        // Both numbers need at least one digit, but only the first must end in a dot, stepped over
        // here: ".quelmo_wav.12.7.tmp" leaves at on ".tmp".
        if (at == digits || (number == 0 && *at++ != '.')) return false;
    }
    // Compared to the end, so a name ending ".tmp.bak" is refused.
    return std::strcmp(at, Suffix) == 0;
}
