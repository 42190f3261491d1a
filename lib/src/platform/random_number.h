// SPDX-License-Identifier: MIT
// Numbers that no other process can foresee, from the system's random source.
#pragma once

#include <cstdint>

// A number drawn from the system's random source.
uint64_t RandomNumber();
