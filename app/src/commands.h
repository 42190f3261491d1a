// SPDX-License-Identifier: MIT
// The program's commands, free of any window toolkit: the settings and flags they
// change, play, stop, save, the eight setting steps and the key map. A window derives
// from TCommands, shows what the commands change and gives them a file name, an error
// display, the web page and its own closing.
#pragma once

#include "sound_state.h"
#include "tone_settings.h"

#include <string>

class TCommands {
public:
    virtual ~TCommands() = default;

    ToneSettings Settings;
    SoundState Sound;   // Sound.Playing: play has started a looping tone that stop has not ended
    bool Busy = false;  // a setting step or a save is under way; further ones are dropped

    // Applies the range rule, then shows the settings.
    void SetWindow();

    void play();
    void stop();
    void save();
    void TuningUp();
    void TuningDown();
    void NoteUp();
    void NoteDown();
    void OctUp();
    void OctDown();
    void VolUp();
    void VolDown();
    void openweb();
    virtual void closeproc() = 0;  // closes the window, which ends the program

    // The key map: space sounds or silences, f/v g/b h/n j/m step volume, base, note and
    // octave up/down, s saves, w opens the web page, c closes. Only these lower-case
    // characters act; every other one does nothing.
    void FormKeyPress(char32_t Key);

protected:
    // The frequency, note and octave texts and the volume bar, from Settings.
    virtual void ShowSettings() = 0;
    // Whether a tone sounds, and why the last play started none (Sound).
    virtual void ShowSound() = 0;
    // Tells assistive technology, in words, what a command changed: the sound after a
    // play or stop, the setting stepped after a step (also at its limit, where it stays).
    virtual void Announce(const std::string &change) = 0;
    // Asks for the name to save under, as the file system takes it; empty when cancelled.
    virtual std::string AskSaveName() = 0;
    // The program's general error display.
    virtual void ShowError(const std::string &message) = 0;
    // Asks the desktop to open a web address in the user's browser; false when it cannot.
    // A desktop that tells only later whether it could calls WebPageFailed then.
    virtual bool OpenWebPage(const std::string &address) = 0;
    // Shows that the web page could not be opened, with its address.
    void WebPageFailed();

private:
    void playOrStop();
    void StepSetting(Setting which, int direction);
};
