// SPDX-License-Identifier: MIT
#include "platform/fork_safety.h"

// Empty bodies let callers register locks and handlers without platform checks.
void HoldAcrossFork(std::mutex &)
{
}

void WhenForked(void (*)())
{
}
