// SPDX-License-Identifier: MIT
// Samples of the two tones, as 16-bit little-endian PCM.
#pragma once

#include <cstdint>

// Sample i exactly as the 80-bit extended arithmetic gives it: the phase
// i x Freq x 2 x pi / 44100 evaluated left to right, its sine scaled, rounded to the
// nearest integer (ties to even) and held within the 16-bit range.
int16_t SteadySample(int64_t i, double Freq, double Vol);
// As SteadySample, under the envelope ((1 - i/n) x Vol)^3.
int16_t DecayingSample(int32_t i, int32_t n, double Freq, double Vol);

// Write samples 0 to n-1 to out (2 x n bytes); the same values as the functions above.
void FillSteady(uint8_t *out, int32_t n, double Freq, double Vol);
void FillDecaying(uint8_t *out, int32_t n, double Freq, double Vol);

// Samples first to first+count-1 of the steady tone, in the host's byte order: the
// tone goes on past any image's end by the same formula, for as long as it sounds.
void SteadySamplesFrom(int16_t *out, int64_t first, int32_t count, double Freq, double Vol);
