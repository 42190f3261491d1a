// SPDX-License-Identifier: MIT
// What the sound player sounds, worked out apart from any platform: the voices, their
// fades and crossfades, and a looping tone's continuation past the end of its image.
// A backend only moves the samples that Render gives it to its device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "tone_image.h"

// One sound asked for: a steady tone that loops without end, or an image played once.
struct ToneRequest {
    SharedWav image;  // a library-made image: the 44-byte header, then 16-bit samples
    bool loop = false;
    double Freq = 0;  // a looping tone's frequency and volume: its sample k is the steady
    double Vol = 0;   // tone's sample k for every k, the first ones the image's own
};

// Every member may be called from any thread.
class ToneRenderer {
public:
    // Replaces whatever sounds from the next sample Render gives. A looping tone fades in
    // over a few milliseconds while the old sound fades out, with no silence between; a
    // once-play starts with its own onset.
    void Play(ToneRequest request);
    // Fades out whatever sounds.
    void Stop();
    // False once nothing sounds any more: a stop's fade or a once-play has ended.
    bool Sounding() const;
    // The next count samples, silence where nothing sounds: the device's side.
    void Render(int16_t *out, size_t count);

private:
    struct Voice;
    // ... (state added with the implementation)
    mutable std::mutex mutex_;
};
