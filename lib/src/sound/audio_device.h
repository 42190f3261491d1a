// SPDX-License-Identifier: MIT
// One platform's audio output: 16-bit mono at 44100 Hz, pulling its samples from a
// renderer on a thread of its own. Each platform implements OpenAudioDevice in its own
// file, choosing among the outputs of outputs/; the player above it (sound_player.cpp)
// is the same everywhere.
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
