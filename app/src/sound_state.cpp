// SPDX-License-Identifier: MIT
#include "sound_state.h"

#include "failure_text.h"
#include "quelmo_wav.h"

// Starts, stops and replaces the looping tone, keeping the outcome in the caller's SoundState.
void PlayTone(SoundState &sound, const ToneSettings &settings)
{
    sound.Playing = PlaySinWav(Tone(settings.Note, settings.Oct, settings.Tuning), 1.0, settings.Vol) != 0;
    // The failure text comes from the library's last error, so no other call may come between.
    sound.Failure = sound.Playing ? std::string() : LibraryFailureText();
}

void StopTone(SoundState &sound)
{
    // All zeros is the request for silence.
    PlaySinWav(0.0, 0.0, 0.0);
    sound.Playing = false;
    sound.Failure.clear();
}

void ResoundTone(const SoundState &sound, const ToneSettings &settings)
{
    const double F = Tone(settings.Note, settings.Oct, settings.Tuning);
    if (sound.Playing) PlaySinWav(F, Length(F), settings.Vol);
}
