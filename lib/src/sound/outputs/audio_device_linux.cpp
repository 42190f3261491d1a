// SPDX-License-Identifier: MIT
// The output on Linux: a PulseAudio server (or one that speaks its protocol) where one
// answers, as its deep queue keeps a busy machine from starving it; SDL's otherwise, and
// always where SDL_AUDIODRIVER names one of SDL's own drivers.
#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#include "sound/audio_device.h"

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    if (!std::getenv("SDL_AUDIODRIVER"))
        if (auto device = OpenPulseAudioDevice(renderer)) return device;
    return OpenSdlAudioDevice(renderer);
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
