// SPDX-License-Identifier: MIT
#include "platform/fork_safety.h"

#include <pthread.h>

#include <cstdlib>

namespace {

// Registered locks gather in a fixed table, which one set of pthread_atfork handlers walks around
// each fork.
constexpr int MaxLocks = 4;
std::mutex *Held[MaxLocks];
int HeldCount = 0;

void TakeAll()
{
    for (int k = 0; k < HeldCount; ++k) Held[k]->lock();
}

void ReleaseAll()
{
    for (int k = HeldCount; k-- > 0;) Held[k]->unlock();
}

}  // namespace

void HoldAcrossFork(std::mutex &lock)
{
    if (HeldCount == MaxLocks) std::abort();  // a library built with more locks than it says
    // Registered with the first lock only: a second set of handlers would lock each mutex twice
    // and hang the fork.
    if (HeldCount == 0) pthread_atfork(TakeAll, ReleaseAll, ReleaseAll);
    Held[HeldCount++] = &lock;
}

void WhenForked(void (*handler)())
{
    pthread_atfork(nullptr, nullptr, handler);
}
