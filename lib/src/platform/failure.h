// SPDX-License-Identifier: MIT
// Where a failed export leaves its cause for the caller.
#pragma once

// Records cause (EINVAL, ENOMEM, ENODEV, ETIMEDOUT, EBUSY, EAGAIN or EIO; 0 for none)
// as the platform's callers read it: in errno, or on Windows as the matching system
// error code in GetLastError().
void SetFailureCause(int cause);

// The cause recorded there, in the same terms (0 for none or another).
int FailureCause();
