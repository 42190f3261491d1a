// SPDX-License-Identifier: MIT
// One platform's audio output: 16-bit mono at 44100 Hz, pulling its samples from a
// renderer on a thread of its own. Each platform implements OpenAudioDevice in its own
// file; the player above it (sound_player.cpp) is the same everywhere.
#pragma once

#include <memory>

class ToneRenderer;

class AudioDevice {
public:
    // Closes the output; the renderer is not called any more once this returns.
    virtual ~AudioDevice() = default;
    // Starts or resumes pulling samples.
    virtual void Resume() = 0;
    // Stops pulling samples once what it was given has been played: the output stays
    // open, costs no work while paused, and lets the sound server suspend its sink.
    virtual void Pause() = 0;
    // True once the output has gone for good (the sound server died, the device was
    // unplugged): the player then opens a new one.
    virtual bool Lost() = 0;
};

// Opens the default output, paused, feeding it from renderer; null if there is none.
// May block while a sound server is slow to answer: the player calls it off its
// caller's thread.
std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer);

// True once the process is ending with every thread but the caller's already stopped,
// as Windows has it when a DLL's objects are destroyed at the process's exit: then no
// other thread will answer, and nothing may be waited for.
bool ProcessEnding();

// The outputs that OpenAudioDevice chooses from on Linux, with the same contract.
// RaiseThreadPriority asks, once per thread, real-time scheduling for an output's thread,
// which fills small blocks a busy machine must not hold up; the system grants it or not
// (then nothing changes).
void RaiseThreadPriority();
// What a mixer shows of the outputs' streams: the process's own name, and the icon that
// PULSE_PROP_application.icon_name names (PulseAudio's own convention, which its library
// applies by itself; null where it is not set), as a program sets it for its desktop ID.
const char *ApplicationName();
const char *ApplicationIconName();
std::unique_ptr<AudioDevice> OpenPipeWireDevice(ToneRenderer &renderer);
std::unique_ptr<AudioDevice> OpenPulseAudioDevice(ToneRenderer &renderer);
// SDL's output through the driver named, or through SDL's own choice if null.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(ToneRenderer &renderer, const char *driver);
// And on Windows.
std::unique_ptr<AudioDevice> OpenWasapiDevice(ToneRenderer &renderer);
std::unique_ptr<AudioDevice> OpenWaveOutDevice(ToneRenderer &renderer);
