// SPDX-License-Identifier: MIT
// Whether a tone sounds and why the last one did not start: the sound commands over
// the waveform library, free of any window toolkit so that every window can share them.
#pragma once

#include "tone_settings.h"

#include <string>

struct SoundState {
    bool Playing = false;  // play has started a looping tone that stop has not ended
    std::string Failure;   // why the last play started no tone; empty after a start or a stop
};

// play: sounds the selected tone in a loop of about one second. If the library starts
// none, Playing is clear and Failure says why; the next play tries again.
void PlayTone(SoundState &sound, const ToneSettings &settings);

// stop: silences whatever sounds; Playing and Failure are cleared.
void StopTone(SoundState &sound);

// After a setting step: if a tone sounds, replaces it at once with the selected tone in a
// loop of Length. The result is not examined: the tone that sounds had started.
void ResoundTone(const SoundState &sound, const ToneSettings &settings);

