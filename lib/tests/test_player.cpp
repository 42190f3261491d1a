// SPDX-License-Identifier: MIT
// The tones as the sound device receives them. SDL's disk driver writes exactly what the
// device plays, silence included, as raw 16-bit mono samples to a file. Each test makes
// a player of its own on the platform's outputs, plays, and reads what the device left
// in the file once the player, and with it the device, is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "quelmo_wav.h"
#include "test_files.h"
#include "made_tones.h"
#include "tones/tone_image.h"
#include "sound/audio_device.h"
#include "sound/sound_player.h"
#include "sound/tone_renderer.h"
#include "tones/tone_samples.h"

namespace {

using Samples = std::vector<int16_t>;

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

// Waits until the device has played `more` samples beyond what it has played so far; a
// minute is far more than enough.
bool PlayOn(const std::string &capture, size_t more)
{
    const size_t count = CapturedSamples(capture) + more;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (CapturedSamples(capture) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            fprintf(stderr, "the device played %zu samples, not %zu\n", CapturedSamples(capture), count);
            return false;
        }
        usleep(2000);
    }
    return true;
}

constexpr double A = 440, ASharp = 466.1637615180899, Vol = 0.4;
constexpr size_t RoundA = 44100, RoundASharp = 44084;
constexpr size_t Fade = FadeSamples;

// Samples 0 to count-1 of the steady tone, by its formula.
Samples Formula(double Freq, size_t count)
{
    Samples samples(count);
    for (size_t k = 0; k < count; ++k) samples[k] = SteadySample(static_cast<int64_t>(k), Freq, Vol);
    return samples;
}

// Where part first stands in whole, at or after from; whole.size() if nowhere.
size_t Find(const Samples &whole, const Samples &part, size_t from = 0)
{
    return std::search(whole.begin() + std::min(from, whole.size()), whole.end(), part.begin(), part.end()) -
           whole.begin();
}

// A steady tone found in the capture: capture[i] is the tone's sample i + offset.
struct Found {
    size_t at;       // a capture index where it was found
    int64_t offset;  // tone index minus capture index
    size_t begin;    // its first exact sample (after any fade-in)
    size_t end;      // one past its last exact sample
};

// Finds the tone at capture index at (after any fade), and how far it runs exactly.
Found FindTone(const Samples &capture, const Samples &tone, size_t at)
{
    const Samples probe(capture.begin() + at, capture.begin() + at + 64);
    const size_t where = Find(tone, probe);
    EXPECT_LT(where, tone.size()) << "no tone at capture sample " << at;
    Found found{at, static_cast<int64_t>(where) - static_cast<int64_t>(at), at, at};
    const auto same = [&](size_t i) { return capture[i] == tone[i + found.offset]; };
    while (found.begin > 0 && static_cast<int64_t>(found.begin) + found.offset > 0 && same(found.begin - 1))
        --found.begin;
    while (found.end < capture.size() && same(found.end)) ++found.end;
    return found;
}

bool Silent(const Samples &capture, size_t from, size_t to)
{
    return std::all_of(capture.begin() + from, capture.begin() + to, [](int16_t s) { return s == 0; });
}

// The largest step from one sample to the next in capture[from, to).
int LargestStep(const Samples &capture, size_t from, size_t to)
{
    int largest = 0;
    for (size_t i = from + 1; i < to; ++i) largest = std::max(largest, std::abs(capture[i] - capture[i - 1]));
    return largest;
}

// The largest step a steady tone of Freq at Vol takes, with 5% room for a fade's own
// slope and 2 for the rounding: a hard cut from one tone to another steps up to 26000.
int ToneStep(double Freq)
{
    return static_cast<int>(1.05 * 2 * 3.14159265 * Freq / 44100 * 32767 * Vol) + 2;
}

// Checks that a tone starts at its sample 0 from silence and fades in.
void FadedInFromSilence(const Samples &capture, const Found &tone, double Freq)
{
    const size_t start = static_cast<size_t>(-tone.offset);
    EXPECT_TRUE(Silent(capture, 0, start));
    EXPECT_LE(tone.begin - start, Fade) << "a fade-in of at most 10 ms, then the formula";
    EXPECT_LE(LargestStep(capture, start, tone.begin), ToneStep(Freq));
}

// A player of the test's own, on SDL's disk output.
class Player : public testing::Test {
protected:
    Player() { UseDiskOutput(capture_); }

    // What the device played, once the player has closed it.
    Samples Captured()
    {
        player_.reset();
        return SamplesOf(ReadFile(capture_));
    }

    ScratchDir dir_;
    const std::string capture_ = dir_.Path("capture.raw");
    std::optional<SoundPlayer> player_{std::in_place, OpenAudioDevice};
};

TEST_F(Player, ALoopGoesOnByTheTonesFormulaPastTheEndOfItsImage)
{
    ASSERT_EQ(player_->Play(LoopOf(ASharp, Vol)), 0);
    ASSERT_TRUE(PlayOn(capture_, RoundASharp));
    ASSERT_EQ(SaveSinWav(dir_.Path("saved.wav").c_str(), 1000, 3.0, 1.0), -1);
    ASSERT_TRUE(PlayOn(capture_, 3 * RoundASharp));
    const Samples capture = Captured();
    const Samples tone = Formula(ASharp, capture.size() + 1);
    const size_t firstSound = Find(capture, Samples{tone.begin() + 2000, tone.begin() + 2064}) - 2000;
    const Found found = FindTone(capture, tone, firstSound + 2000);
    FadedInFromSilence(capture, found, ASharp);
    // A save meanwhile leaves it alone; the image of 44084 samples (not whole cycles of
    // A#) never wraps back to its start.
    EXPECT_EQ(found.end, capture.size());
    EXPECT_GE(found.end - found.begin, 3 * RoundASharp);
}

TEST_F(Player, OncePlayStartsWithItsOwnOnsetRampedUpAndEndsInSilence)
{
    const ToneRequest once = OnceOf(A, 0.25, 0.8);
    ASSERT_EQ(player_->Play(once), 0);
    ASSERT_TRUE(PlayOn(capture_, 11025 + RoundA));
    const Samples capture = Captured();
    const Samples image = SamplesOf(*once.image, WavHeaderSize);
    ASSERT_EQ(image.size(), 11025u);
    const size_t found = Find(capture, Samples(image.begin() + OnsetSamples, image.begin() + OnsetSamples + 200));
    ASSERT_LT(found, capture.size());
    ASSERT_GE(found, static_cast<size_t>(OnsetSamples));
    const size_t start = found - OnsetSamples;
    // The image's first millisecond comes in under a ramp that rises from silence and
    // never overshoots; the rest is the image exactly.
    EXPECT_TRUE(Silent(capture, 0, start));
    for (size_t j = 0; j < static_cast<size_t>(OnsetSamples); ++j) {
        const int sample = capture[start + j], full = image[j];
        EXPECT_LE(std::abs(sample), std::abs(full)) << "at " << j;
        EXPECT_TRUE(sample == 0 || (sample > 0) == (full > 0)) << "at " << j;
    }
    // A quarter of the way up, the ramp's half cosine stands at 0.16.
    const int quarter = OnsetSamples / 4;
    EXPECT_NEAR(capture[start + quarter], 0.16 * image[quarter], 0.02 * std::abs(image[quarter]) + 1);
    EXPECT_TRUE(std::equal(image.begin() + OnsetSamples, image.end(), capture.begin() + found));
    EXPECT_TRUE(Silent(capture, start + image.size(), capture.size()));
    EXPECT_GE(capture.size() - start - image.size(), RoundA / 2);
}

// Plays A for a round and a half, then A#, with or without a second of stop between.
void PlayAThenASharp(SoundPlayer &player, const std::string &capture, bool stopBetween)
{
    ASSERT_EQ(player.Play(LoopOf(A, Vol)), 0);
    ASSERT_TRUE(PlayOn(capture, 3 * RoundA / 2));
    if (stopBetween) {
        player.Stop();
        player.Stop();  // a second stop changes nothing
        ASSERT_TRUE(PlayOn(capture, RoundA));
    }
    ASSERT_EQ(player.Play(LoopOf(ASharp, Vol)), 0);
    ASSERT_TRUE(PlayOn(capture, 2 * RoundASharp));
}

struct TwoTones {
    Found first, second;
};

// A from its start, and A# where the capture next follows it.
TwoTones FindTwoTones(const Samples &capture)
{
    const Samples a = Formula(A, capture.size() + 1);
    const size_t firstSound = Find(capture, Samples{a.begin() + 2000, a.begin() + 2064}) - 2000;
    TwoTones tones;
    tones.first = FindTone(capture, a, firstSound + 2000);
    FadedInFromSilence(capture, tones.first, A);
    EXPECT_GT(tones.first.end - tones.first.begin, RoundA);
    // A# starts anywhere in its first 8192 samples, to meet A's phase.
    const Samples aSharp = Formula(ASharp, capture.size() + 8192);
    size_t after = tones.first.end + 2 * Fade;
    while (after < capture.size() && capture[after] == 0) ++after;  // past any silence
    tones.second = FindTone(capture, aSharp, after + Fade);
    EXPECT_EQ(tones.second.end, capture.size()) << "A# exactly to the end";
    EXPECT_GE(tones.second.end - tones.second.begin, 2 * RoundASharp);
    return tones;
}

TEST_F(Player, AReSoundCrossfadesWithoutSilenceOrJump)
{
    PlayAThenASharp(*player_, capture_, false);
    if (HasFatalFailure()) return;
    const Samples capture = Captured();
    const TwoTones tones = FindTwoTones(capture);
    const size_t from = tones.first.end, to = tones.second.begin;
    EXPECT_LE(to - from, Fade) << "exactly A up to the crossfade, exactly A# after it";
    EXPECT_LE(LargestStep(capture, from - 1, to + 1), ToneStep(ASharp));
    for (size_t i = from; i + 32 <= to; i += 8) {
        const auto loudest = *std::max_element(capture.begin() + i, capture.begin() + i + 32,
                                               [](int16_t x, int16_t y) { return std::abs(x) < std::abs(y); });
        EXPECT_GT(std::abs(loudest), 32767 * Vol / 2) << "quiet at capture sample " << i;
    }
}

TEST_F(Player, AStopFadesOutAndSilencesTheToneUntilTheNextPlay)
{
    PlayAThenASharp(*player_, capture_, true);
    if (HasFatalFailure()) return;
    const Samples capture = Captured();
    const TwoTones tones = FindTwoTones(capture);
    size_t silence = tones.first.end;
    while (capture[silence] != 0 || capture[silence + 1] != 0) ++silence;
    EXPECT_LE(silence - tones.first.end, Fade);
    EXPECT_LE(LargestStep(capture, tones.first.end - 1, silence + 1), ToneStep(A));
    // After the silence, A# fades in from its own start, as from any silence.
    const size_t start = static_cast<size_t>(-tones.second.offset);
    EXPECT_TRUE(Silent(capture, silence, start));
    EXPECT_GT(start - silence, RoundA / 2);
    EXPECT_LE(tones.second.begin - start, Fade);
}

TEST_F(Player, WithoutADevicePlaysFailAndSavesWork)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(player_->Play(LoopOf(A, Vol)), ENODEV) << "steady play";
    EXPECT_EQ(player_->Play(OnceOf(A, 1.0, Vol)), ENODEV) << "decaying play";
    player_->Stop();
    const std::string saved = dir_.Path("saved.wav");
    EXPECT_EQ(SaveSinWav(saved.c_str(), A, 1.0, Vol), -1);
    EXPECT_EQ(ReadFile(saved).size(), 88244u);
    // Once there is a device, the next play opens it.
    UseDiskOutput(capture_);
    ASSERT_EQ(player_->Play(LoopOf(A, Vol)), 0) << "play on the disk device";
    ASSERT_TRUE(PlayOn(capture_, 3 * RoundA / 2));
    const Samples capture = Captured();
    const Samples a = Formula(A, capture.size() + 1);
    const Found found = FindTone(capture, a, Find(capture, Samples{a.begin() + 2000, a.begin() + 2064}));
    FadedInFromSilence(capture, found, A);
    EXPECT_EQ(found.end, capture.size());
}

// A process that plays through the exports, as a host does, and is sent SIGTERM.
void PlayThenTerminate(const std::string &capture)
{
    UseDiskOutput(capture);
    const bool ok = Check(PlaySinWav(A, 1.0, Vol) != 0, "play") && Check(PlayOn(capture, 4410), "sounds");
    if (ok) kill(getpid(), SIGTERM);
    sleep(10);  // a library that caught the signal would let the process get here
    Finish(false);
}

TEST(PlayerDeathTest, AProcessThatPlayedAToneStillEndsOnSigterm)
{
    const ScratchDir dir;
    EXPECT_EXIT(PlayThenTerminate(dir.Path("capture.raw")), testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
