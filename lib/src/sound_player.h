// SPDX-License-Identifier: MIT
// The sound player: sounds one WAV image from memory at a time, asynchronously.
#pragma once

#include "tone_image.h"

// Replaces whatever sounds by image (16-bit mono 44100 Hz PCM), looping it until stopped
// or playing it once. The old sound is no longer read when this returns. Opens the output
// on first use; returns false if no output can be opened (the next call tries again) or
// the image is not of that format.
bool PlayerPlay(SharedWav image, bool loop);

// Silences the output; returns once no image is read any more. Harmless when silent.
bool PlayerStop();
