// SPDX-License-Identifier: MIT
// The output on Linux: PipeWire's own stream where a PipeWire daemon plays sound, as it
// asks for each block just in time; else a PulseAudio server, as its deep queue keeps a
// busy machine from starving it; else SDL's PipeWire driver; else SDL's own choice (ALSA,
// mostly), where the system has a sound card for it. Where the user names a PulseAudio
// server (PULSE_SERVER), that one first, and PipeWire not at all; SDL alone where
// SDL_AUDIODRIVER names one of its drivers.
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sound/audio_device.h"

namespace {

// Whether the kernel lists a sound card: without one, SDL's ALSA and OSS drivers have
// nothing to open, and ALSA's library would only print its failure on stderr.
bool HasSoundCard()
{
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

}  // namespace

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    if (std::getenv("SDL_AUDIODRIVER")) return OpenSdlAudioDevice(renderer, nullptr);
    const bool pulseNamed = std::getenv("PULSE_SERVER") != nullptr;
    if (!pulseNamed)
        if (auto device = OpenPipeWireDevice(renderer)) return device;
    if (auto device = OpenPulseAudioDevice(renderer)) return device;
    if (!pulseNamed)
        if (auto device = OpenSdlAudioDevice(renderer, "pipewire")) return device;
    return HasSoundCard() ? OpenSdlAudioDevice(renderer, nullptr) : nullptr;
}

const char *ApplicationName()
{
    return program_invocation_short_name;
}

const char *ApplicationIconName()
{
    return std::getenv("PULSE_PROP_application.icon_name");
}

void RaiseThreadPriority()
{
    static thread_local const bool raised = [] {
        sched_param priority{};
        priority.sched_priority = 10;
        return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0;
    }();
    (void)raised;
}
