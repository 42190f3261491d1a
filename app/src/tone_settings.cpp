// SPDX-License-Identifier: MIT
#include "tone_settings.h"

#include <cmath>

// Steps the settings, brings them back into range and derives the pitch, loop length and display
// texts from them. Step can leave a value just outside its range, so ApplyRange has to run before
// the settings are used. Without it NoteText, for one, would be empty for note 12.
void Step(ToneSettings &s, Setting which, int direction)
{
    switch (which) {
    case Setting::Tuning:
        s.Tuning = static_cast<double>(static_cast<long double>(s.Tuning) + direction * 1.0L);
        break;
    case Setting::Note: s.Note += direction; break;
    case Setting::Oct: s.Oct += direction; break;
    case Setting::Vol:
        // 0.2 is an extended constant: 0.4 + 0.2 rounds to just under 0.6, which shows as 59.
        s.Vol = static_cast<double>(static_cast<long double>(s.Vol) + direction * 0.2L);
        break;
    }
}

void ApplyRange(ToneSettings &s)
{
    if (s.Tuning > 500.0) s.Tuning = 500.0;
    // The negated comparison also catches NaN, which becomes 300.
    if (!(s.Tuning >= 300.0)) s.Tuning = 300.0;
    // Note wraps without touching Oct: a step up from 11 gives 12, then 0, in the same octave.
    if (s.Note < 0) s.Note = 11;
    if (s.Note > 11) s.Note = 0;
    if (!(s.Vol >= 0.0)) s.Vol = 0.0;
    if (s.Vol > 1.0) s.Vol = 1.0;
    if (s.Oct > 3) s.Oct = 3;
    if (s.Oct < -3) s.Oct = -3;
}

double Tone(int32_t Note, int32_t Oct, double Tuning)
{
    // Note 3, Oct 1 and Tuning 440 give about 1.1892 * 440 * 2 = 1046.5 Hz.
    const long double a = powl(2.0L, static_cast<long double>(Note) / 12);
    const long double b = a * Tuning;
    const long double c = powl(2.0L, Oct);
    return static_cast<double>(c * b);
}

double Length(double F)
{
    // For 440.5 Hz this is 440 * 3 / 440.5, about 2.9966 s, or 1320 whole cycles.
    return static_cast<double>(truncl(F) * (3.0L / F));
}

void ToneString(int32_t Note, std::string &Text)
{
    static const char *const names[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    if (Note >= 0 && Note < 12) Text = names[Note];
}

std::string FrequencyText(const ToneSettings &s)
{
    return std::to_string(static_cast<long long>(truncl(s.Tuning))) + "Hz";
}

std::string NoteText(const ToneSettings &s)
{
    std::string text;
    ToneString(s.Note, text);
    return text;
}

std::string OctaveText(const ToneSettings &s)
{
    return (s.Oct >= 0 ? "+" : "") + std::to_string(s.Oct);
}

int VolumeBarPosition(const ToneSettings &s)
{
    return static_cast<int>(truncl(static_cast<long double>(s.Vol) * 100));
}
