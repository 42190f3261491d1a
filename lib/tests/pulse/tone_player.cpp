// SPDX-License-Identifier: MIT
// Sounds the A above middle C at 0.4 of full scale through the shared library for the
// given number of seconds, then stops it, then stays on for the given number of seconds
// more (none by default). Exits non-zero if the start or the stop fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "quelmo_wav.h"

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS [SECONDS_AFTER_STOP]\n", argv[0]);
        return 2;
    }
    if (!PlaySinWav(440.0, 1.0, 0.4)) {
        std::perror("PlaySinWav(440, 1, 0.4)");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[1])));
    if (!PlaySinWav(0.0, 0.0, 0.0)) {
        std::perror("PlaySinWav(0, 0, 0)");
        return 1;
    }
    if (argc == 3) std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    return 0;
}
