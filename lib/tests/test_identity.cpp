// SPDX-License-Identifier: MIT
// The fast tone fills give, byte for byte, what the exact sample functions give: for the
// tones the program can sound, for decaying tones of any kind, and at the edges.
//
// The whole range of the program (every tuning, note, octave, volume and both lengths)
// runs when QUELMO_FULL_SWEEP=1 is set; otherwise a fixed sample of it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tone_settings.h"  // the program's own pitch, length and volume steps
#include "tones/tone_image.h"
#include "tones/tone_samples.h"

namespace {

struct ToneCase {
    bool decaying;
    double Freq;
    int32_t n;
    double Vol;
};

std::string Describe(const ToneCase &t)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s Freq %.17g n %d Vol %.17g",
                  t.decaying ? "decaying" : "steady", t.Freq, t.n, t.Vol);
    return text;
}

// The index of the first sample where the fast fill and the exact functions differ, or -1.
int32_t FirstDifference(const ToneCase &t)
{
    std::vector<uint8_t> image(2 * static_cast<size_t>(std::max(t.n, 0)));
    (t.decaying ? FillDecaying : FillSteady)(image.data(), t.n, t.Freq, t.Vol);
    for (int32_t i = 0; i < t.n; ++i) {
        const int16_t exact =
            t.decaying ? DecayingSample(i, t.n, t.Freq, t.Vol) : SteadySample(i, t.Freq, t.Vol);
        const auto bits = static_cast<uint16_t>(exact);
        if (image[2 * i] != (bits & 0xFF) || image[2 * i + 1] != bits >> 8) return i;
    }
    return -1;
}

// Checks every tone on all cores; returns the descriptions of those that differ.
std::vector<std::string> Mismatches(const std::vector<ToneCase> &tones)
{
    std::vector<std::string> found;
    std::mutex lock;
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
        workers.emplace_back([&] {
            for (size_t k; (k = next++) < tones.size();) {
                const int32_t at = FirstDifference(tones[k]);
                if (at < 0) continue;
                const std::lock_guard<std::mutex> hold(lock);
                found.push_back(Describe(tones[k]) + ": sample " + std::to_string(at));
            }
        });
    for (auto &worker : workers) worker.join();
    return found;
}

int32_t Samples(double Len)
{
    return static_cast<int32_t>(SampleRate * static_cast<long double>(Len));
}

// The steady tone the program makes for these settings, as it fits and counts it.
ToneCase ProgramTone(int Note, int Oct, int Tuning, double Len, double Vol)
{
    const double F = Tone(Note, Oct, Tuning);
    return {false, F, Samples(FitLength(Len, F)), Vol};
}

// The five volumes from the start, 0.4, a step at a time: 0.2 to 1 (a hair under it).
std::vector<double> Volumes()
{
    std::vector<double> volumes{ToneSettings{}.Vol};
    for (int direction : {-1, +1}) {
        ToneSettings s;
        for (int steps = direction < 0 ? 1 : 3; steps > 0; --steps) {
            Step(s, Setting::Vol, direction);
            volumes.push_back(s.Vol);
        }
    }
    return volumes;
}

// Every volume the program can reach by any walk of steps and range rules: 15 in all,
// some an ulp apart from those above, two next to silence.
std::vector<double> AllVolumes()
{
    std::vector<double> found{ToneSettings{}.Vol};
    for (size_t k = 0; k < found.size(); ++k)
        for (int direction : {-1, +1}) {
            ToneSettings s;
            s.Vol = found[k];
            Step(s, Setting::Vol, direction);
            ApplyRange(s);
            if (std::find(found.begin(), found.end(), s.Vol) == found.end()) found.push_back(s.Vol);
        }
    return found;
}

// Every steady tone the program can make at the five volumes: 201 x 12 x 7 pitches, the
// one-second and the three-second length.
std::vector<ToneCase> ProgramTones()
{
    std::vector<ToneCase> tones;
    for (int Tuning = 300; Tuning <= 500; ++Tuning)
        for (int Note = 0; Note < 12; ++Note)
            for (int Oct = -3; Oct <= 3; ++Oct)
                for (double Len : {1.0, Length(Tone(Note, Oct, Tuning))})
                    for (double Vol : Volumes())
                        tones.push_back(ProgramTone(Note, Oct, Tuning, Len, Vol));
    return tones;
}

TEST(Identity, VolumesAreThoseTheProgramReaches)
{
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes.front(), 0.4);
    EXPECT_NEAR(*std::min_element(volumes.begin(), volumes.end()), 0.2, 1e-15);
    EXPECT_NEAR(*std::max_element(volumes.begin(), volumes.end()), 1.0, 1e-15);
    EXPECT_EQ(AllVolumes().size(), 15u);
}

TEST(Identity, ProgramTones)
{
    std::vector<ToneCase> tones = ProgramTones();
    ASSERT_EQ(tones.size(), 201u * 12 * 7 * 2 * 5);
    const bool full = std::getenv("QUELMO_FULL_SWEEP") != nullptr;
    if (!full) {
        // A fixed random sample, and the lowest and the highest pitch.
        const ToneCase lowest = tones.front(), highest = tones.back();
        std::shuffle(tones.begin(), tones.end(), std::mt19937_64(20240517));
        tones.resize(240);
        tones.push_back(lowest);
        tones.push_back(highest);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> found = Mismatches(tones);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu images compared in %.1f s on %u threads\n", tones.size(), took.count(),
                std::thread::hardware_concurrency());
    EXPECT_TRUE(found.empty()) << found.size() << " differ, first " << found.front();
}

// The volumes an ulp away from the five, and those next to silence, at random pitches.
TEST(Identity, OtherReachableVolumes)
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> tuning(300, 500), note(0, 11), oct(-3, 3);
    std::vector<ToneCase> tones;
    for (double Vol : AllVolumes()) {
        const int Note = note(random), Oct = oct(random), Tuning = tuning(random);
        tones.push_back(ProgramTone(Note, Oct, Tuning, Length(Tone(Note, Oct, Tuning)), Vol));
    }
    EXPECT_EQ(Mismatches(tones), std::vector<std::string>{});
}

// Decaying tones of every sort: random pitches, lengths and volumes (above 1 too).
TEST(Identity, RandomDecayingTones)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> octaves(0, 14), seconds(0, 3), volume(0, 1.6);
    std::vector<ToneCase> tones;
    for (int k = 0; k < 40; ++k)
        tones.push_back({true, 2 * std::exp2(octaves(random)), Samples(seconds(random)),
                         volume(random)});
    EXPECT_EQ(Mismatches(tones), std::vector<std::string>{});
}

// Inputs far from the program's: a fast way that cannot bound its error must not be used.
TEST(Identity, UnusualInputs)
{
    const std::vector<ToneCase> tones = {
        {false, 440, 1, 0.4},          {true, 440, 1, 0.4},        // one sample
        {false, 440, 0, 0.4},          {true, 440, -5, 0.4},       // none
        {false, 440, 3000, 0.0},       {true, 440, 3000, 0.0},     // silence
        {false, 440, 3000, 1.5},       {true, 440, 3000, 1.5},     // saturated crests
        {false, 440, 3000, -0.7},      {true, 440, 3000, -1.2},    // negative volume
        {false, -440, 3000, 0.4},      {true, -1234.5, 3000, 0.4}, // negative pitch
        {false, 0.0, 3000, 0.4},       {true, 1e-300, 3000, 0.4},  // no phase at all
        {false, 13.7, 3000, 0.4},      {true, 0.1, 3000, 0.9},     // below the audible range
        {false, 1e6 / 3, 3000, 0.8},   {true, 22050, 3000, 1.0},   // far above it
        {false, 1e15 + 0.5, 3000, 0.4},{true, 1e300, 3000, 0.4},   // phases beyond any bound
        {false, 440, 3000, 1e6},       {true, 440, 3000, 40.0},    // enormous volumes
        {false, 440, 3000, 1e300},     {true, 440, 3000, 1e-200},
        {false, 440, 1 << 20, 0.4},                                 // long: 24 s
    };
    EXPECT_EQ(Mismatches(tones), std::vector<std::string>{});
}

// Where the sine is 1/2 or 1 the scaled value sits on or within a hair of a half
// integer (32767/2 = 16383.5); only the exact way can say which way it rounds.
TEST(Identity, ValuesOnRoundingBoundaries)
{
    const std::vector<ToneCase> tones = {
        {false, 44100.0 / 12, 44100, 1.0},  // sin(pi/6): 16383.5 give or take a hair
        {true, 44100.0 / 12, 44100, 1.0},
        {false, 11025, 44100, 0.5},         // sin(pi/2) x 16383.5: an exact tie
        {false, 112.75, 130545, 1.0},
    };
    EXPECT_EQ(Mismatches(tones), std::vector<std::string>{});

    // The exact tie goes to the even neighbour.
    std::vector<uint8_t> image(2 * 4);
    FillSteady(image.data(), 4, 11025, 0.5);
    EXPECT_EQ(static_cast<int16_t>(image[2] | image[3] << 8), 16384);
    EXPECT_EQ(static_cast<int16_t>(image[6] | image[7] << 8), -16384);
}

}  // namespace
