// SPDX-License-Identifier: MIT
// The sound player: sounds one tone at a time, asynchronously, on an output it opens
// itself. The exports use the process's own player, on the platform's output
// (PlayerPlay, PlayerStop); a SoundPlayer of one's own sounds through the outputs that
// its opener gives.
#pragma once

#include <functional>
#include <memory>

#include "sound/tone_renderer.h"

class AudioDevice;
struct PlayerState;

// Opens an output fed from the renderer, paused; null if there is none. Called on the
// player's keeper thread, where it may block.
using AudioDeviceOpener = std::function<std::unique_ptr<AudioDevice>(ToneRenderer &renderer)>;

class SoundPlayer {
public:
    // Starts the keeper thread; nothing is opened before the first play.
    explicit SoundPlayer(AudioDeviceOpener open);
    // Closes the output, so that nothing renders any more, waiting for the keeper a
    // second at most: a keeper stuck in an open is left behind, with the opener and the
    // state it shares, and closes what it opened once the open returns.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Replaces whatever sounds by the request, fading from one to the other. Opens the
    // output on first use and after it was lost or closed while idle. Returns 0, or
    // ENODEV if there is no output, or ETIMEDOUT if the output did not answer within half
    // a second (it may still open in the background, for the next play); nothing sounds
    // then.
    int Play(ToneRequest request);
    // Fades out whatever sounds and returns at once; harmless when silent. A stop cannot
    // fail: it only hands the renderer its change.
    void Stop();

private:
    std::shared_ptr<PlayerState> state_;
};

// The process's player, on the platform's output (OpenAudioDevice), made at the first
// call; a forked child gets one of its own. As SoundPlayer::Play and Stop.
int PlayerPlay(ToneRequest request);
void PlayerStop();
