/* SPDX-License-Identifier: MIT */
/* Another program's use of the installed library: saves one second of A 440 Hz. */
#include <quelmo_wav.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    if (SaveSinWav(argv[1], 440.0, 1.0, 0.5)) return 0;
    perror(argv[1]);
    return 1;
}
