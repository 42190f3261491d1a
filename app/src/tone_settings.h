// SPDX-License-Identifier: MIT
// The four tone settings, their range rule and steps, the pitch they select and the
// texts that show them. Real arithmetic runs in 80-bit extended precision and is
// stored back as doubles.
#pragma once

#include <cstdint>
#include <string>

struct ToneSettings {
    double Tuning = 440.0;  // Hz of note "A" at octave offset 0, 300 to 500
    int32_t Note = 0;       // semitones above Tuning, 0 to 11, wrapping
    int32_t Oct = 0;        // octave offset, -3 to 3
    double Vol = 0.4;       // amplitude factor, 0 to 1
};

enum class Setting { Tuning, Note, Oct, Vol };

// Changes one setting by one step up (direction +1) or down (-1); no range rule.
void Step(ToneSettings &s, Setting which, int direction);

// Brings all four settings back into range, in a fixed order.
void ApplyRange(ToneSettings &s);

// The frequency in Hz that the settings select.
double Tone(int32_t Note, int32_t Oct, double Tuning);

// A length near 3 s: that of 3 x Trunc(F) cycles of F > 0.
double Length(double F);

// Assigns the name of note index Note to Text; an index outside 0 to 11 leaves Text as it is.
void ToneString(int32_t Note, std::string &Text);

// What the window shows.
std::string FrequencyText(const ToneSettings &s);  // "440Hz"
std::string NoteText(const ToneSettings &s);       // "A#"
std::string OctaveText(const ToneSettings &s);     // "+0", "-1"
int VolumeBarPosition(const ToneSettings &s);      // 0 to 100
