/* SPDX-License-Identifier: MIT */
/* Usage: save_tones DIRECTORY
 * Saves a fixed set of tones into DIRECTORY through the library, as a C program calls
 * it: the files must be the same, byte for byte, wherever the library is built. */
#include <stdio.h>

#include "quelmo_wav.h"

typedef int32_t(QUELMO_WAV_CALL *SaveFunction)(const char *FileName, double Freq, double Len, double Vol);

static const struct {
    const char *name;
    SaveFunction save;
    double Freq, Len, Vol;
} tones[] = {
    {"steady-440-3s", SaveSinWav, 440, 3.0, 0.4},
    {"steady-a-sharp", SaveSinWav, 466.1637615180899, 2.998946111656835, 0.4},
    {"steady-low", SaveSinWav, 37.5, 3.0, 0.2},
    {"steady-high-full-scale", SaveSinWav, 7040, 3.0, 1.0},
    {"steady-saturating", SaveSinWav, 440, 0.1, 1.5},
    {"steady-on-boundaries", SaveSinWav, 3675, 1.0, 1.0}, /* sin(pi/6) x 32767: 16383.5 give or take a hair */
    {"steady-exact-ties", SaveSinWav, 11025, 1.0, 0.5},
    {"steady-no-samples", SaveSinWav, 0.5, 1.0, 0.4},
    {"decaying-440", SaveAttSinWav, 440, 1.0, 0.4},
    {"decaying-unfitted", SaveAttSinWav, 466.1637615180899, 1.0, 0.4},
    {"decaying-saturating", SaveAttSinWav, 261.6, 0.5, 1.5},
    {"decaying-far-above", SaveAttSinWav, 1e15 + 0.5, 0.2, 0.4}, /* phases beyond the fast way */
};

int main(int argc, char **argv)
{
    size_t k;
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (k = 0; k < sizeof tones / sizeof tones[0]; ++k) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s.wav", argv[1], tones[k].name);
        if (tones[k].save(path, tones[k].Freq, tones[k].Len, tones[k].Vol) != -1) {
            fprintf(stderr, "%s: not saved\n", path);
            return 1;
        }
    }
    return 0;
}
