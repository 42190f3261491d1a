// SPDX-License-Identifier: MIT
// What the sound player sounds, worked out apart from any platform: the voices, their
// fades and crossfades, and a looping tone's continuation past the end of its image.
// A backend only moves the samples that Render gives it to its device.
//
// Threads. The callers' side (Play, Stop, Withdraw, Collect, SetWake) may be called from
// any threads at once; its members serialize among themselves with a lock that the
// device's side never takes. Sounding and Now only read what the device publishes, and
// may be called from any thread, the device's too. The device's side (Render, RenderRewriting)
// is called by one thread at a time, the device's, and never waits: it takes no lock,
// allocates and frees nothing, and calls nothing that could. A change reaches it through
// one atomic slot, which always holds the latest change not yet taken (a change that is
// overtaken before the device took it is never heard, and goes back to the caller); a
// sound the device has done with goes back through a ring of fixed size, and is freed by
// the next Play or Collect.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

class ToneRenderer {
public:
    ToneRenderer() = default;
    ToneRenderer(const ToneRenderer &) = delete;
    ToneRenderer &operator=(const ToneRenderer &) = delete;
    // Frees what is left; no device may call it any more.
    ~ToneRenderer();

    // --- The callers' side ---

    // Replaces whatever sounds from the next sample the device renders. The old sound
    // fades out while the new one comes in, with no silence between: a looping tone fades
    // in, started at the point of its cycle where the tone it replaces is at mid-fade; a
    // once-play starts from its own first sample, its first OnsetSamples ramped up. The
    // work this takes (the table that finds that point) is done here, on the caller's
    // thread. Returns the play's number, for Withdraw.
    uint64_t Play(ToneRequest request);
    // Fades out whatever sounds.
    void Stop();
    // Drops at once whatever sounds, if the last change asked for is still the play
    // numbered play: for a sound that never reached a device.
    void Withdraw(uint64_t play);
    // Frees the sounds the device has done with.
    void Collect();
    // For a device that renders ahead and would wait for its own next turn: wake(context)
    // is called on the caller's thread after every change, to have the device take it
    // at once; null for none. Once this returns, the wake given before is not called.
    void SetWake(void (*wake)(void *context), void *context);
    // False once nothing sounds any more: a stop's fade or a once-play has ended, or a
    // play was withdrawn. A play not yet taken by the device counts as sounding; a stop
    // not yet taken, as what it stops.
    bool Sounding() const;
    // The time of the next sample Render gives.
    int64_t Now() const;

    // --- The device's side ---

    // The next count samples, silence where nothing sounds.
    void Render(int16_t *out, size_t count);
    // For a device that queues samples ahead and can rewrite those not yet played, which
    // has been given every sample before the time given and can still change those from
    // earliest on: places a waiting change there (no later than given, no earlier than a
    // second before), and gives the samples from the first one that changed (or from
    // given, if none) up to more samples past given into out, which has room for capacity
    // samples (no more are given; a change is placed no earlier than capacity before
    // given). Sets count to the samples given and returns the time of out's first one.
    int64_t RenderRewriting(int64_t given, int64_t earliest, size_t more, int16_t *out, size_t capacity,
                            size_t &count);

    // Sounds the device's side holds at once: rapid changes overlap their fades, and
    // beyond this many the oldest, by then faded, is dropped.
    static constexpr size_t MaxVoices = 8;

private:
    // An immutable sound, made by a caller and read by the device.
    struct Sound {
        ToneRequest request;
        int32_t imageSamples = 0;
        // For a looping tone, the starts k from 0 to AlignmentSpan-1, sorted by the point
        // of the cycle that the tone's sample k + FadeSamples/2 is at (then by k).
        std::vector<uint16_t> startsByPhase;
    };
    struct Voice {
        Sound *sound;
        int64_t start;  // the time at which the voice plays its sample firstIndex
        int64_t firstIndex;
        bool fadesIn;
        int64_t fadeOutAt;  // the time its fade-out starts; never, while it sounds on
        bool Ended(int64_t time) const;
    };
    // A single-producer, single-consumer ring of sounds the device has done with. It
    // cannot fill: every play empties it as it hands its sound over, so between two
    // plays the device takes one sound at most and retires at most that one and the
    // MaxVoices it held.
    static constexpr size_t RetiredCapacity = 2 * MaxVoices;
    // What the slot holds besides a play's sound: a stop, or a withdrawal.
    static Sound StopMark, WithdrawMark;

    static Sound *MakeSound(ToneRequest request);
    static void AddVoice(const Voice &voice, int64_t from, size_t count, double *mix);
    static int64_t AlignedStart(const Voice &old, const Sound &sound, int64_t now);
    using Retired = std::array<Sound *, RetiredCapacity + 1>;
    Sound *Hand(Sound *change);
    size_t TakeRetired(Retired &done);
    static void FreeAll(const Retired &done, size_t count);
    static void Free(Sound *change);
    // The device's side.
    void TakeChange(int64_t at);
    void Apply(Sound *change, int64_t at);
    void FadeOutAll(int64_t at);
    void DropVoices(bool (*drop)(const Voice &, int64_t), int64_t time);
    void Retire(Sound *sound);
    void RenderFromNow(int16_t *out, size_t count, int64_t keepEnded);
    void Publish();

    std::mutex callers_;  // serializes the callers' side; never taken by the device
    uint64_t plays_ = 0;
    uint64_t lastChange_ = 0;  // the number of the last play asked for, or 0 after a stop
    void (*wake_)(void *) = nullptr;
    void *wakeContext_ = nullptr;

    std::atomic<Sound *> slot_{nullptr};  // the latest change not yet taken
    std::array<Sound *, RetiredCapacity> retired_{};
    std::atomic<size_t> retiredHead_{0}, retiredTail_{0};  // written by the device, by Collect

    // Published by the device for the callers' side.
    std::atomic<int64_t> now_{0};
    std::atomic<bool> sounding_{false};

    // The device's own.
    std::array<Voice, MaxVoices> voices_{};  // oldest first; the last one asked for last
    size_t voiceCount_ = 0;
    int64_t time_ = 0;  // the time of the next sample Render gives
};
