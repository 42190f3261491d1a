// SPDX-License-Identifier: MIT
// What a screen reader says after a command, in words a listener understands: the
// sound's new state, or the setting a step changed with its new value.
#pragma once

#include "sound_state.h"
#include "tone_settings.h"

#include <string>

// "Playing", "Stopped", or "Not playing: " and why the last play started no tone.
std::string SpokenSound(const SoundState &sound);

// The setting with its value: "Base frequency 441 hertz", "Note A sharp",
// "Octave minus 1", "Volume 59 percent".
std::string SpokenSetting(const ToneSettings &s, Setting which);
