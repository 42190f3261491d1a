// SPDX-License-Identifier: MIT
// The output on Windows: the shared-mode audio client where the system has one (Vista
// and later), waveOut otherwise.
#include "sound/audio_device.h"
#include "sound/outputs/outputs.h"

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    if (auto device = OpenWasapiDevice(renderer)) return device;
    return OpenWaveOutDevice(renderer);
}
