// SPDX-License-Identifier: MIT
// The audio output over SDL2: SDL's default device, whose own thread pulls the samples.
#include <SDL.h>

#include "platform/diagnostics.h"
#include "platform/thread_priority.h"
#include "sound/outputs/outputs.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

namespace {

// The block SDL's thread asks for at a time: 1024 samples, 23 ms. SDL is the last resort,
// where neither PipeWire's own stream nor a PulseAudio server answers.
constexpr Uint16 BlockSamples = 1024;

void FillOutput(void *renderer, Uint8 *stream, int length)
{
    RaiseThreadPriority();
    static_cast<ToneRenderer *>(renderer)->Render(reinterpret_cast<int16_t *>(stream),
                                                  static_cast<size_t>(length) / 2);
}

class SdlAudioDevice : public AudioDevice {
public:
    explicit SdlAudioDevice(SDL_AudioDeviceID id) : id_(id) {}
    ~SdlAudioDevice() override
    {
        SDL_CloseAudioDevice(id_);  // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_TLSCleanup();  // what SDL keeps for the player's thread, which may end next
    }
    void Resume() override { SDL_PauseAudioDevice(id_, 0); }
    void Pause() override { SDL_PauseAudioDevice(id_, 1); }
    bool Lost() override { return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

private:
    SDL_AudioDeviceID id_;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(ToneRenderer &renderer, const char *driver)
{
    // A library leaves the process's signals alone: without this SDL would catch SIGINT
    // and SIGTERM, and its host would no longer end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver)
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    else
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // SDL_AUDIODRIVER's, or SDL's own order
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Diagnose("SDL: %s", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = BlockSamples;
    wanted.callback = FillOutput;
    wanted.userdata = &renderer;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (id == 0) {
        Diagnose("SDL (%s): %s", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "no driver", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlAudioDevice>(id);
}
