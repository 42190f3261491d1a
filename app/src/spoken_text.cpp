// SPDX-License-Identifier: MIT
#include "spoken_text.h"

// Turns the sound state or one setting into a phrase for speech. Setting phrases build on the
// window's own texts and reword what speech would lose. A failure is told only while nothing
// plays, since Playing is tested first.
std::string SpokenSound(const SoundState &sound)
{
    if (sound.Playing) return "Playing";
    if (!sound.Failure.empty()) return "Not playing: " + sound.Failure;
    return "Stopped";
}

namespace {

// "A#" said as "A sharp"; signs as words, which speech may pass over as punctuation.
std::string Spoken(const std::string &shown)
{
    std::string words;
    for (char c : shown) {
        if (c == '#')
            words += " sharp";
        else if (c == '+')
            words += "plus ";
        else if (c == '-')
            words += "minus ";
        else
            words += c;
    }
    return words;
}

}  // namespace

std::string SpokenSetting(const ToneSettings &s, Setting which)
{
    switch (which) {
    case Setting::Tuning: {
        const std::string shown = FrequencyText(s);  // "440Hz"
        // Drops the two characters of "Hz", so "440Hz" becomes "440 hertz".
        return "Base frequency " + shown.substr(0, shown.size() - 2) + " hertz";
    }
    case Setting::Note: return "Note " + Spoken(NoteText(s));
    // Zero shows as "+0", which Spoken would turn into "plus 0".
    case Setting::Oct: return "Octave " + (s.Oct == 0 ? std::string("0") : Spoken(OctaveText(s)));
    case Setting::Vol: return "Volume " + std::to_string(VolumeBarPosition(s)) + " percent";
    }
    return {};
}
