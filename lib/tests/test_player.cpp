// SPDX-License-Identifier: MIT
// The tones as the sound device receives them. SDL's disk driver writes exactly what the
// device plays, silence included, as raw 16-bit mono samples to a file. The device is
// opened once per process, so each scenario plays in a process of its own (a death-test
// child) and the test reads what it left in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "quelmo_wav.h"
#include "test_files.h"
#include "tone_image.h"

namespace {

using Samples = std::vector<int16_t>;

// --- In the scenario's process ---

void UseDiskOutput(const std::string &capture)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // about ten times faster than real time
}

size_t CapturedSamples(const std::string &capture)
{
    struct stat info;
    return stat(capture.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) / 2 : 0;
}

// Waits until the device has played `count` samples in all; a minute is far more than enough.
void WaitForSamples(const std::string &capture, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (CapturedSamples(capture) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            fprintf(stderr, "the device played %zu samples, not %zu\n", CapturedSamples(capture), count);
            std::exit(3);
        }
        usleep(2000);
    }
}

// Plays `more` samples beyond what has been played so far.
void PlayOn(const std::string &capture, size_t more)
{
    WaitForSamples(capture, CapturedSamples(capture) + more);
}

bool Check(bool ok, const char *what)
{
    if (!ok) fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// Ends the scenario; the device is closed on the way out, so the file holds all it played.
[[noreturn]] void Finish(bool ok)
{
    std::exit(ok ? 0 : 1);
}

// --- In the test's process ---

Samples SteadyImage(double Freq)
{
    EXPECT_EQ(MakeSinWav(Freq, FitLength(1.0, Freq), 0.4), 0);
    return SamplesOf(*WavImage, WavHeaderSize);
}

// Where the image first starts in the capture, at or after `from`.
size_t FindStart(const Samples &capture, const Samples &image, size_t from = 0)
{
    const auto head = image.begin() + std::min<size_t>(image.size(), 200);
    return std::search(capture.begin() + from, capture.end(), image.begin(), head) - capture.begin();
}

// Where the capture stops following the image played from `from` on, round after round
// or once.
size_t Follow(const Samples &capture, const Samples &image, size_t from, bool loop)
{
    const size_t end = loop ? capture.size() : std::min(capture.size(), from + image.size());
    size_t at = from;
    while (at < end && capture[at] == image[(at - from) % image.size()]) ++at;
    return at;
}

bool Silent(const Samples &capture, size_t from, size_t to)
{
    return std::all_of(capture.begin() + from, capture.begin() + to, [](int16_t s) { return s == 0; });
}

constexpr double A = 440, ASharp = 466.1637615180899;
constexpr size_t RoundA = 44100, RoundASharp = 44084;

// Expects silence, then A looping to the end of the capture; returns how many samples
// of A there are.
size_t SilenceThenLoopOfA(const Samples &capture)
{
    const Samples image = SteadyImage(A);
    const size_t start = FindStart(capture, image);
    EXPECT_TRUE(Silent(capture, 0, start));
    EXPECT_EQ(Follow(capture, image, start, true), capture.size());
    return capture.size() - start;
}

class Player : public testing::Test {
protected:
    Samples Captured() const { return SamplesOf(ReadFile(capture_)); }

    ScratchDir dir_;
    const std::string capture_ = dir_.Path("capture.raw");
};

void LoopAndSaveMeanwhile(const std::string &capture, const std::string &saved)
{
    UseDiskOutput(capture);
    bool ok = Check(PlaySinWav(A, 1.0, 0.4) != 0, "play");
    PlayOn(capture, RoundA);
    ok &= Check(SaveSinWav(saved.c_str(), 1000, 3.0, 1.0) == -1, "save");
    PlayOn(capture, 2 * RoundA);
    Finish(ok);
}

TEST_F(Player, LoopComesOutSampleForSampleRoundAfterRound)
{
    EXPECT_EXIT(LoopAndSaveMeanwhile(capture_, dir_.Path("saved.wav")), testing::ExitedWithCode(0), "");
    // A save while the tone sounds leaves it alone.
    EXPECT_GE(SilenceThenLoopOfA(Captured()), 3 * RoundA);
}

void PlayOnce(const std::string &capture)
{
    UseDiskOutput(capture);
    const bool ok = Check(PlayAttSinWav(A, 0.25, 0.8) != 0, "play once");
    PlayOn(capture, 11025 + RoundA);
    Finish(ok);
}

TEST_F(Player, OncePlayEndsInSilence)
{
    EXPECT_EXIT(PlayOnce(capture_), testing::ExitedWithCode(0), "");
    const Samples capture = Captured();
    ASSERT_EQ(MakeAttSinWav(A, 0.25, 0.8), 0);
    const Samples image = SamplesOf(*WavImage, WavHeaderSize);
    ASSERT_EQ(image.size(), 11025u);
    const size_t start = FindStart(capture, image);
    ASSERT_LT(start, capture.size());
    EXPECT_EQ(Follow(capture, image, start, false), start + image.size());
    EXPECT_TRUE(Silent(capture, start + image.size(), capture.size()));
    EXPECT_GE(capture.size() - start - image.size(), RoundA / 2);
}

// Plays A for a round and a half, then A#, with or without a second of stop between.
void PlayAThenASharp(const std::string &capture, bool stopBetween)
{
    UseDiskOutput(capture);
    bool ok = Check(PlaySinWav(A, 1.0, 0.4) != 0, "play A");
    PlayOn(capture, 3 * RoundA / 2);
    if (stopBetween) {
        ok &= Check(PlaySinWav(0.0, 1.0, 0.4) != 0, "stop");
        ok &= Check(PlaySinWav(0.0, 1.0, 0.4) != 0, "stop again");
        PlayOn(capture, RoundA);  // a stopped device goes on writing silence
    }
    ok &= Check(PlaySinWav(ASharp, 1.0, 0.4) != 0, "play A#");
    PlayOn(capture, 2 * RoundASharp);
    Finish(ok);
}

// Where A starts, where it stops following its loop, and where A# starts after it.
struct TwoTones {
    size_t firstStart, firstEnd, secondStart;
};

TwoTones FindTwoTones(const Samples &capture)
{
    const Samples first = SteadyImage(A), second = SteadyImage(ASharp);
    TwoTones found;
    found.firstStart = FindStart(capture, first);
    found.firstEnd = Follow(capture, first, found.firstStart, true);
    found.secondStart = FindStart(capture, second, found.firstStart);
    EXPECT_GT(found.secondStart, found.firstStart + RoundA);
    EXPECT_EQ(Follow(capture, second, found.secondStart, true), capture.size());
    EXPECT_GE(capture.size() - found.secondStart, 2 * RoundASharp);
    return found;
}

TEST_F(Player, SwitchGoesStraightFromOneToneToTheNext)
{
    EXPECT_EXIT(PlayAThenASharp(capture_, false), testing::ExitedWithCode(0), "");
    const TwoTones tones = FindTwoTones(Captured());
    // A runs on right up to the sample where A# starts from its own sample 0: no
    // silence between them.
    EXPECT_GE(tones.firstEnd, tones.secondStart);
}

TEST_F(Player, StopSilencesTheToneUntilTheNextPlay)
{
    EXPECT_EXIT(PlayAThenASharp(capture_, true), testing::ExitedWithCode(0), "");
    const Samples capture = Captured();
    const TwoTones tones = FindTwoTones(capture);
    ASSERT_LT(tones.firstEnd, tones.secondStart);
    EXPECT_TRUE(Silent(capture, tones.firstEnd, tones.secondStart));
    EXPECT_GT(tones.secondStart - tones.firstEnd, RoundA / 2);
}

void PlayWithoutDevice(const std::string &capture, const std::string &saved)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    errno = 0;
    bool ok = Check(PlaySinWav(A, 1.0, 0.4) == 0 && errno == ENODEV, "steady play refused with ENODEV");
    ok &= Check(PlayAttSinWav(A, 1.0, 0.4) == 0, "decaying play refused");
    ok &= Check(PlaySinWav(0.0, 1.0, 0.4) != 0, "stop");
    ok &= Check(SaveSinWav(saved.c_str(), A, 1.0, 0.4) == -1, "save");
    ok &= Check(ReadFile(saved).size() == 88244, "saved size");
    // Once there is a device, the next play opens it.
    UseDiskOutput(capture);
    ok &= Check(PlaySinWav(A, 1.0, 0.4) != 0, "play on the disk device");
    PlayOn(capture, 3 * RoundA / 2);
    Finish(ok);
}

TEST_F(Player, WithoutADevicePlaysFailAndSavesWork)
{
    EXPECT_EXIT(PlayWithoutDevice(capture_, dir_.Path("saved.wav")), testing::ExitedWithCode(0), "");
    EXPECT_GE(SilenceThenLoopOfA(Captured()), RoundA);
}

}  // namespace
