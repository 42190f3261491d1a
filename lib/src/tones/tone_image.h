// SPDX-License-Identifier: MIT
// The library's tone images: WAV files held in memory, each made for the call that asked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t SampleRate = 44100;
constexpr int32_t WavHeaderSize = 44;

using WavBuffer = std::vector<uint8_t>;
// Images are shared with the sound player, which keeps the one it reads alive until stopped.
using SharedWav = std::shared_ptr<const WavBuffer>;

extern thread_local bool Making;     // set while a make is under way on this thread

// Trunc(Freq) x (Len / Freq): Len shortened in the ratio of Trunc(Freq) to Freq. For a whole
// number of seconds that is Trunc(Freq) x Len cycles of Freq, but the image holds a whole
// number of samples, so it ends within a sample of that, not on a whole cycle.
double FitLength(double Len, double Freq);

// Make a steady tone (MakeSinWav) or one that decays to silence (MakeAttSinWav) into a
// new image and hand it to the caller in WavImage; the library keeps none of it. Return
// 0, or EINVAL / ENOMEM with WavImage unchanged. A make that finds Making set (a make
// re-entered on one thread) does nothing and returns EBUSY; makes on different threads
// go on side by side.
int MakeSinWav(double Freq, double Len, double Vol, SharedWav &WavImage);
int MakeAttSinWav(double Freq, double Len, double Vol, SharedWav &WavImage);
