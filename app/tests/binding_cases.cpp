// SPDX-License-Identifier: MIT
#include "binding_cases.h"

#include "recording_quelmo_wav.h"
#include "tone_settings.h"

namespace {

// Expected calls go through CallText, the formatter the recording library itself uses, so a case
// matches only if all digits of each number agree.
std::string Play(double F, double Len, double Vol) { return CallText("PlaySinWav", F, Len, Vol); }

// Takes the length from Length(F), as a step during a tone does, while starting a tone uses 1.0.
// The literal 2.998946111656835 under "h while playing" checks Length independently.
std::string Resound(double F, double Vol = 0.4) { return Play(F, Length(F), Vol); }

}  // namespace

std::vector<BindingCase> BindingCases()
{
    const std::string start = "440Hz A +0 40";
    // Stopping is also a PlaySinWav call, with three zeros.
    const std::string startSound = Play(440, 1.0, 0.4), stopSound = Play(0, 0, 0);
    // Steps made in silence expect no call. Three "j" reach 440 x 8 = 3520 Hz at octave +3; a
    // fourth during a tone changes nothing shown but still sounds again. Closing during a tone
    // expects no stop call.
    std::vector<BindingCase> cases = {
        {"at start", {}, {}, start},
        {"space sounds", {" "}, {startSound}, start},
        {"space again silences", {" ", " "}, {startSound, stopSound}, start},
        {"Play", {"Label16"}, {startSound}, start},
        {"Play again starts afresh", {"Label16", "Label16"}, {startSound, startSound}, start},
        {"Stop when silent", {"Label17"}, {stopSound}, start},
        {"Stop", {" ", "Label17"}, {startSound, stopSound}, start},
        {"h while silent", {"h"}, {}, "440Hz A# +0 40"},
        {"h while playing", {" ", "h"}, {startSound, Play(466.1637615180899, 2.998946111656835, 0.4)}, "440Hz A# +0 40"},
        {"j at the top re-sounds", {"j", "j", "j", " ", "j"}, {Play(3520, 1.0, 0.4), Resound(3520)}, "440Hz A +3 40"},
        {"step sequence", {"g", "h", "m", "f"}, {}, "441Hz A# -1 59"},
        {"c", {"c"}, {}, start, true},
        {"Label20", {"Label20"}, {}, start, true},
        {"close while sounding", {" ", "c"}, {startSound}, start, true},
    };

    // Each step by key and by arrow, while a tone sounds.
    struct Step {
        const char *key, *arrow;
        std::string call, shown;
    };
    // Each row is one step from the start settings, so rows do not add up. "n" wraps from A to
    // note 11, G#, and the octave stays +0.
    const Step steps[] = {
        {"f", "Label14", Resound(440, 0.6), "440Hz A +0 59"},
        {"v", "Label15", Resound(440, 0.2), "440Hz A +0 20"},
        {"g", "Label8", Resound(441), "441Hz A +0 40"},
        {"b", "Label9", Resound(439), "439Hz A +0 40"},
        {"h", "Label10", Resound(466.1637615180899), "440Hz A# +0 40"},
        {"n", "Label11", Resound(Tone(11, 0, 440)), "440Hz G# +0 40"},
        {"j", "Label12", Resound(880), "440Hz A +1 40"},
        {"m", "Label13", Resound(220), "440Hz A -1 40"},
    };
    // The leading space starts the tone, so the step's own call comes second.
    for (const Step &step : steps)
        for (const char *input : {step.key, step.arrow})
            cases.push_back({input, {" ", input}, {startSound, step.call}, step.shown});

    // Upper case and every other character do nothing.
    for (const char *input : {"H", "F", "S", "C", "W", "x", "1", "+", "\t"})
        cases.push_back({"ignored " + std::to_string(int(input[0])), {input}, {}, start});
    return cases;
}
