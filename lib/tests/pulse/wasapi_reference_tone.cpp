// SPDX-License-Identifier: MIT
// Sounds FREQ at VOL for SECONDS through the yardstick's own shared-mode client
// (wasapi_reference.cpp). The tests that record the library under Wine run it beside
// the library, into a sink of its own, to tell Wine's dropouts from the library's.
#include <cstdio>
#include <cstdlib>

#include "wasapi_reference.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FREQ VOL SECONDS\n", argv[0]);
        return 2;
    }
    const bool sounded = SoundReference(std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]), [] {}, [] {});
    if (!sounded) std::fprintf(stderr, "%s: the audio client failed\n", argv[0]);
    return sounded ? 0 : 1;
}
