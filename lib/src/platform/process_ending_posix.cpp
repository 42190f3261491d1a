// SPDX-License-Identifier: MIT
#include "platform/process_ending.h"

bool ProcessEnding()
{
    return false;  // a process's threads run on while it exits
}
