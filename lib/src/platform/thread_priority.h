// SPDX-License-Identifier: MIT
// Real-time scheduling for the thread that feeds a sound output.
#pragma once

// Asks, once per thread, real-time scheduling for the calling thread, which fills small
// blocks that a busy machine must not hold up; the system grants it or not (then nothing
// changes). After the first call on a thread it costs one thread-local test.
void RaiseThreadPriority();
