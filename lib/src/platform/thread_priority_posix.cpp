// SPDX-License-Identifier: MIT
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Low among real-time priorities: above every ordinary thread, below the sound server's.
constexpr int OutputThreadPriority = 10;

}  // namespace

void RaiseThreadPriority()
{
    static thread_local const bool raised = [] {
        sched_param priority{};
        priority.sched_priority = OutputThreadPriority;
        return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0;
    }();
    (void)raised;
}
