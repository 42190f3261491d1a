/* SPDX-License-Identifier: MIT */
/* Compiled as C and as C++ in every standard a caller may use: the header alone must be
   clean, its four functions declared as the library exports them. */
#include <quelmo_wav.h>

typedef int32_t (QUELMO_WAV_CALL *save_function)(const char *, double, double, double);
typedef int32_t (QUELMO_WAV_CALL *play_function)(double, double, double);

static const save_function saves[2] = { SaveSinWav, SaveAttSinWav };
static const play_function plays[2] = { PlaySinWav, PlayAttSinWav };

int main(void)
{
    return saves[0] == saves[1] || plays[0] == plays[1];
}
