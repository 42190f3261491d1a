// SPDX-License-Identifier: MIT
// What the sound player sounds, worked out apart from any platform: the voices, their
// fades and crossfades, and a looping tone's continuation past the end of its image.
// A backend only moves the samples that Render gives it to its device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "tones/tone_image.h"

// One sound asked for: a steady tone that loops without end, or an image played once.
struct ToneRequest {
    SharedWav image;  // a library-made image: the 44-byte header, then 16-bit samples
    bool loop = false;
    double Freq = 0;  // a looping tone's frequency and volume: its sample k is the steady
    double Vol = 0;   // tone's sample k for every k, the first ones the image's own
};

// Samples of a fade in or out: 10 ms, shaped as half a cosine.
constexpr int64_t FadeSamples = 441;
// Samples over which a once-play's image comes in, shaped the same way: 1 ms, so that its
// struck onset does not click.
constexpr int64_t OnsetSamples = 44;

// Every member may be called from any thread.
class ToneRenderer {
public:
    // Replaces whatever sounds from the next sample Render gives. The old sound fades out
    // while the new one comes in, with no silence between: a looping tone fades in,
    // started at the point of its cycle where the tone it replaces is at mid-fade; a
    // once-play starts from its own first sample, its first OnsetSamples ramped up.
    void Play(ToneRequest request);
    // Fades out whatever sounds.
    void Stop();
    // Drops whatever sounds at once; for a sound that never reached a device.
    void Clear();
    // False once nothing sounds any more: a stop's fade or a once-play has ended.
    bool Sounding() const;
    // The next count samples, silence where nothing sounds: the device's side.
    void Render(int16_t *out, size_t count);

    // For a device that queues samples ahead and can rewrite those not yet played:
    // changes then wait for it, and changed is called (under the renderer's lock, so it
    // must not block) to wake it. Null: changes take effect at the next sample rendered.
    void SetRewriting(std::function<void()> changed);
    // The time of the next sample Render gives.
    int64_t Now() const;
    // For such a device, which has been given every sample before the time given and
    // can still change those from earliest on: places the waiting changes there (no
    // later than given), and gives the samples from the first one that changed (or
    // from given, if none) up to more samples past given, into out. Returns the time
    // of out's first sample.
    int64_t RenderRewriting(int64_t given, int64_t earliest, size_t more, std::vector<int16_t> &out);

private:
    struct Voice {
        ToneRequest sound;
        int32_t imageSamples;  // samples in the image
        int64_t start;         // the time at which the voice plays its sample firstIndex
        int64_t firstIndex;
        bool fadesIn;
        int64_t fadeOutAt;  // the time its fade-out starts; never, while it sounds on
        bool Ended(int64_t time) const;
    };
    struct Pending {  // a change waiting for the device to place it
        bool play;  // or stop
        ToneRequest request;
    };
    static void AddVoice(const Voice &voice, int64_t from, size_t count, double *mix);
    static int64_t AlignedStart(const Voice &old, double Freq, int64_t now);
    void Change(Pending change);
    void Apply(Pending change, int64_t at);
    void ApplyPending(int64_t at);
    void FadeOutAll(int64_t at);
    void DropEnded();
    void RenderLocked(int16_t *out, size_t count);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;  // oldest first; the last one is what was asked for last
    int64_t now_ = 0;            // the time of the next sample Render gives
    std::function<void()> changed_;
    std::vector<Pending> pending_;
};
