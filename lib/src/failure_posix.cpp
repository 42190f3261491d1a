// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cerrno>

void SetFailureCause(int cause)
{
    errno = cause;
}

// Read it straight after the failure, since later library calls may overwrite errno.
int FailureCause()
{
    return errno;
}
