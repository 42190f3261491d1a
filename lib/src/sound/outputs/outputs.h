// SPDX-License-Identifier: MIT
// The outputs that each platform's OpenAudioDevice chooses from, each with its contract:
// the output opened paused, feeding from renderer, or null where it cannot be had.
#pragma once

#include <memory>

#include "sound/audio_device.h"

// On Linux.
std::unique_ptr<AudioDevice> OpenPipeWireDevice(ToneRenderer &renderer);
std::unique_ptr<AudioDevice> OpenPulseAudioDevice(ToneRenderer &renderer);
// SDL's output through the driver named, or through SDL's own choice if null.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(ToneRenderer &renderer, const char *driver);
// What a mixer shows of the Linux outputs' streams: the process's own name, and the icon
// that PULSE_PROP_application.icon_name names (PulseAudio's own convention, which its
// library applies by itself; null where it is not set), as a program sets it for its
// desktop ID.
const char *ApplicationName();
const char *ApplicationIconName();

// On Windows.
std::unique_ptr<AudioDevice> OpenWasapiDevice(ToneRenderer &renderer);
std::unique_ptr<AudioDevice> OpenWaveOutDevice(ToneRenderer &renderer);
