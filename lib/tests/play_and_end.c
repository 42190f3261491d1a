/* SPDX-License-Identifier: MIT */
/* Plays where no sound output is to be had, stops, and ends with the library still
 * loaded, as most programs end: the process must end at once. Exits 0 if the play
 * failed for want of an output and the stop succeeded. */
#include "quelmo_wav.h"

int main(void)
{
    const int32_t played = PlaySinWav(440.0, 1.0, 0.4);
    const int32_t stopped = PlaySinWav(0.0, 0.0, 0.0);
    return played == 0 && stopped != 0 ? 0 : 1;
}
