// SPDX-License-Identifier: MIT
#define _CRT_RAND_S  // rand_s, from the system's random source
#include "platform/random_number.h"

#include <stdlib.h>

uint64_t RandomNumber()
{
    unsigned int high = 0, low = 0;
    rand_s(&high);
    rand_s(&low);
    return (static_cast<uint64_t>(high) << 32) | low;
}
