// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdlib>

#include "sound/outputs/outputs.h"

const char *ApplicationName()
{
    // This is argv[0] without its directories, declared through cerrno.
    return program_invocation_short_name;
}

const char *ApplicationIconName()
{
    // The string belongs to the environment; a later setenv may invalidate it.
    return std::getenv("PULSE_PROP_application.icon_name");
}
