// SPDX-License-Identifier: MIT
// Where a failed export leaves its cause for the caller.
#pragma once

// Records cause (EINVAL, ENOMEM, ENODEV or EBUSY) as the platform's callers read it:
// in errno, or on Windows as the matching system error code in GetLastError().
void SetFailureCause(int cause);
