// SPDX-License-Identifier: MIT
#include "platform/failure.h"

#include <cerrno>

// Stored unmapped; errno is per thread, so causes stay apart.
void SetFailureCause(int cause)
{
    errno = cause;
}

int FailureCause()
{
    return errno;
}
