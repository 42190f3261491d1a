// SPDX-License-Identifier: MIT
#include "failure.h"

#include <windows.h>

#include <cerrno>

void SetFailureCause(int cause)
{
    switch (cause) {
    case EINVAL: SetLastError(ERROR_INVALID_PARAMETER); break;
    case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    case ENODEV: SetLastError(ERROR_DEVICE_NOT_CONNECTED); break;
    default: SetLastError(ERROR_BUSY); break;  // EBUSY: a make already under way
    }
}
