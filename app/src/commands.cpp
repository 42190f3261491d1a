// SPDX-License-Identifier: MIT
#include "commands.h"

#include "failure_text.h"
#include "quelmo_wav.h"
#include "spoken_text.h"
#include "web_page.h"

#include <iterator>

namespace {

// Holds a flag set while one piece of work runs and clears it however the work ends.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &flag_;
};

struct KeyBinding {
    char32_t Key;
    void (TCommands::*Command)();
};

}  // namespace

void TCommands::SetWindow()
{
    ApplyRange(Settings);
    ShowSettings();
}

void TCommands::play()
{
    PlayTone(Sound, Settings);
    ShowSound();
    Announce(SpokenSound(Sound));
}

void TCommands::stop()
{
    StopTone(Sound);
    ShowSound();
    Announce(SpokenSound(Sound));
}

void TCommands::playOrStop()
{
    if (Sound.Playing)
        stop();
    else
        play();
}

void TCommands::save()
{
    if (Busy) return;
    const FlagScope busy(Busy);
    const std::string fileName = AskSaveName();
    if (fileName.empty()) return;
    const double F = Tone(Settings.Note, Settings.Oct, Settings.Tuning);
    if (!SaveSinWav(fileName.c_str(), F, Length(F), Settings.Vol))
        ShowError("Cannot save " + fileName + ": " + LibraryFailureText());
}

// A setting step: change, show, and re-sound at once if a tone sounds.
void TCommands::StepSetting(Setting which, int direction)
{
    if (Busy) return;
    const FlagScope busy(Busy);
    Step(Settings, which, direction);
    SetWindow();
    ResoundTone(Sound, Settings);
    Announce(SpokenSetting(Settings, which));
}

void TCommands::TuningUp() { StepSetting(Setting::Tuning, +1); }
void TCommands::TuningDown() { StepSetting(Setting::Tuning, -1); }
void TCommands::NoteUp() { StepSetting(Setting::Note, +1); }
void TCommands::NoteDown() { StepSetting(Setting::Note, -1); }
void TCommands::OctUp() { StepSetting(Setting::Oct, +1); }
void TCommands::OctDown() { StepSetting(Setting::Oct, -1); }
void TCommands::VolUp() { StepSetting(Setting::Vol, +1); }
void TCommands::VolDown() { StepSetting(Setting::Vol, -1); }

void TCommands::openweb()
{
    if (!OpenWebPage(MakerPageUrl())) WebPageFailed();
}

void TCommands::WebPageFailed()
{
    ShowError("The web page could not be opened. Its address is\n" + MakerPageUrl());
}

void TCommands::FormKeyPress(char32_t Key)
{
    // On a QWERTY keyboard each up key lies above its down key, the pairs in the order
    // of the groups on the window.
    static const KeyBinding keyMap[] = {
        {' ', &TCommands::playOrStop}, {'f', &TCommands::VolUp},    {'v', &TCommands::VolDown},
        {'g', &TCommands::TuningUp},   {'b', &TCommands::TuningDown}, {'h', &TCommands::NoteUp},
        {'n', &TCommands::NoteDown},   {'j', &TCommands::OctUp},    {'m', &TCommands::OctDown},
        {'s', &TCommands::save},       {'w', &TCommands::openweb},  {'c', &TCommands::closeproc},
    };
    for (const KeyBinding &binding : keyMap)
        if (binding.Key == Key) return (this->*binding.Command)();
}
