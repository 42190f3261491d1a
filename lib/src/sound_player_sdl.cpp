// SPDX-License-Identifier: MIT
// The sound player over SDL2 audio: one output device, opened on the first play and
// kept open; the image it reads is swapped under the device lock, so a new tone follows
// the old one without a gap. The device is paused while nothing sounds.
#include "sound_player.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct PcmView {
    const uint8_t *samples = nullptr;  // 16-bit little-endian mono
    size_t bytes = 0;
};

uint32_t ReadLe(const uint8_t *p, int size)
{
    uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = (value << 8) | p[k];
    return value;
}

// Finds the samples of a RIFF/WAVE image holding 16-bit mono 44100 Hz PCM.
bool ParseWav(const WavBuffer &image, PcmView &view)
{
    const uint8_t *p = image.data();
    const size_t size = image.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    bool formatOk = false;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t chunkSize = ReadLe(p + at + 4, 4);
        const uint8_t *body = p + at + 8;
        const size_t available = size - at - 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0 && chunkSize >= 16 && available >= 16) {
            formatOk = ReadLe(body, 2) == 1 && ReadLe(body + 2, 2) == 1 &&
                       ReadLe(body + 4, 4) == SampleRate && ReadLe(body + 14, 2) == 16;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            view.samples = body;
            view.bytes = (chunkSize < available ? chunkSize : available) & ~size_t{1};
            return formatOk;
        }
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return false;
}

// Everything the device callback reads; changed only under the device lock.
struct Voice {
    SharedWav image;  // keeps the samples alive while they may be read
    PcmView pcm;
    size_t position = 0;
    bool loop = false;
};

void FillOutput(void *userdata, Uint8 *stream, int length)
{
    auto &voice = *static_cast<Voice *>(userdata);
    auto wanted = static_cast<size_t>(length);
    while (wanted > 0 && voice.position < voice.pcm.bytes) {
        const size_t chunk = std::min(wanted, voice.pcm.bytes - voice.position);
        std::memcpy(stream, voice.pcm.samples + voice.position, chunk);
        stream += chunk;
        wanted -= chunk;
        voice.position += chunk;
        if (voice.loop && voice.position == voice.pcm.bytes) voice.position = 0;
    }
    std::memset(stream, 0, wanted);
}

class Player {
public:
    ~Player()
    {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);  // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Play(SharedWav image, bool loop)
    {
        Voice next;
        if (!image || !ParseWav(*image, next.pcm) || !Open()) return false;
        next.image = std::move(image);
        next.loop = loop;
        SDL_LockAudioDevice(device_);
        std::swap(voice_, next);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;  // the old image goes with `next`, now that nothing reads it
    }

    bool Stop()
    {
        if (device_ == 0) return true;
        Voice silent;
        SDL_LockAudioDevice(device_);
        std::swap(voice_, silent);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 1);
        return true;
    }

private:
    bool Open()
    {
        if (device_ != 0) return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec wanted{};
        wanted.freq = SampleRate;
        wanted.format = AUDIO_S16LSB;
        wanted.channels = 1;
        // About 23 ms: a change is still heard at once, and a sound server gets its
        // blocks in time (at 12 ms a PulseAudio server on a busy machine ran dry).
        wanted.samples = 1024;
        wanted.callback = FillOutput;
        wanted.userdata = &voice_;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return device_ != 0;
    }

    SDL_AudioDeviceID device_ = 0;
    Voice voice_;
};

Player &ThePlayer()
{
    static Player player;  // closed when the library is unloaded, so no callback outlives it
    return player;
}

}  // namespace

bool PlayerPlay(SharedWav image, bool loop)
{
    return ThePlayer().Play(std::move(image), loop);
}

bool PlayerStop()
{
    return ThePlayer().Stop();
}
