// SPDX-License-Identifier: MIT
#include "platform/failure.h"

#include <windows.h>

#include <cerrno>

namespace {

// Each of the library's own causes and the system error code that stands for it.
constexpr struct {
    int cause;
    DWORD code;
} Codes[] = {
    {0, ERROR_SUCCESS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {ETIMEDOUT, ERROR_TIMEOUT},  // the output did not answer in time
    {EBUSY, ERROR_BUSY},         // a make already under way
    {EAGAIN, ERROR_MAX_THRDS_REACHED},  // no thread to be had
    {EIO, ERROR_INTERNAL_ERROR},        // a failure inside the library
};

}  // namespace

void SetFailureCause(int cause)
{
    for (const auto &c : Codes)
        if (c.cause == cause) SetLastError(c.code);
}

int FailureCause()
{
    const DWORD code = GetLastError();
    for (const auto &c : Codes)
        if (c.code == code) return c.cause;
    return 0;
}
