/* SPDX-License-Identifier: MIT */
/* Usage: save_loop FILE [COUNT]
 * Saves the 3 s tone of 440 Hz to FILE COUNT times, or until it is killed, and says
 * "saved" on a line of its output after each save: the saving process of the kill
 * test. Exits with 1 as soon as a save fails. */
#include <stdio.h>
#include <stdlib.h>

#include "quelmo_wav.h"

int main(int argc, char **argv)
{
    long count, i;
    if (argc < 2) {
        fputs("usage: save_loop FILE [COUNT]\n", stderr);
        return 2;
    }
    count = argc > 2 ? atol(argv[2]) : -1;
    for (i = 0; count < 0 || i < count; ++i) {
        if (SaveSinWav(argv[1], 440.0, 3.0, 0.4) != -1) return 1;
        puts("saved");
        fflush(stdout);
    }
    return 0;
}
