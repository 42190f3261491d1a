// SPDX-License-Identifier: MIT
// SDL's disk driver with no delay, so that the device callback runs over and over, its
// output thrown away. SDL writes only to a regular file or a pipe (2.32 refuses
// /dev/null, and a file would grow by the gigabyte): the output is a pipe of the
// process's own, named through /proc, whose other end a thread drains while the process
// runs.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

inline void UseDiskOutputIntoNowhere()
{
    static const std::string output = [] {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe");
        std::thread([reader = ends[0]] {
            static char discarded[65536];
            while (read(reader, discarded, sizeof discarded) > 0) {
            }
        }).detach();
        return "/proc/self/fd/" + std::to_string(ends[1]);
    }();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}
