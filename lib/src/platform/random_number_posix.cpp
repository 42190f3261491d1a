// SPDX-License-Identifier: MIT
#include "platform/random_number.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>

uint64_t RandomNumber()
{
    uint64_t number = 0;
    ssize_t got;
    do got = getrandom(&number, sizeof number, 0);
    while (got < 0 && errno == EINTR);
    if (got == sizeof number) return number;
    // A sandbox that refuses getrandom: the clock, mixed, is still no name a caller
    // waits on, as every name is created exclusively and another taken if it exists.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    number = static_cast<uint64_t>(now.tv_sec) * 1000000007u + static_cast<uint64_t>(now.tv_nsec);
    number = (number ^ (number >> 30)) * 0xBF58476D1CE4E5B9u;
    return number ^ (number >> 31);
}
