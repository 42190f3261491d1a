// SPDX-License-Identifier: MIT
// Time per tone image and per sample: the exact sample-by-sample loop against the
// library's make, for 3-second steady tones across the program's pitches and a 1-second
// decaying tone; the wall time of re-sounding a tone while one loops; and a change's cost
// on each side of the renderer.
// Prints the ratio exact/make per case at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "quelmo_wav.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"
#include "tones/tone_samples.h"
#include "tone_settings.h"  // the program's re-sound length

namespace {

constexpr double Vol = 0.4;

// From the program's lowest pitch (A at 300 Hz, three octaves down) to its highest
// (G# above A at 500 Hz, three octaves up).
const std::vector<double> Pitches = {37.5, 110, 440, 1046.5, 3520, 7550.9};

int32_t Samples(double Len)
{
    return static_cast<int32_t>(SampleRate * static_cast<long double>(Len));
}

void PerSample(benchmark::State &state, int32_t n)
{
    state.counters["s/sample"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ExactLoop(benchmark::State &state, bool decaying, double Freq, double Len)
{
    const int32_t n = Samples(Len);
    std::vector<int16_t> samples(n);
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i)
            samples[i] = decaying ? DecayingSample(i, n, Freq, Vol) : SteadySample(i, Freq, Vol);
        benchmark::DoNotOptimize(samples.data());
    }
    PerSample(state, n);
}

void Make(benchmark::State &state, bool decaying, double Freq, double Len)
{
    for (auto _ : state) {
        SharedWav image;
        const int failed = decaying ? MakeAttSinWav(Freq, Len, Vol, image) : MakeSinWav(Freq, Len, Vol, image);
        if (failed) state.SkipWithError("make failed");
        benchmark::DoNotOptimize(image->data());
    }
    PerSample(state, Samples(Len));
}

// One PlaySinWav while a tone loops, switching between two pitches as the program does
// when a setting changes; the sound goes nowhere (SDL's dummy driver, in real time).
void Resound(benchmark::State &state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const double pitches[] = {440, 466.1637615180899};
    if (!PlaySinWav(pitches[0], 3, Vol)) state.SkipWithError("no sound output");
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        PlaySinWav(pitches[k], Length(pitches[k]), Vol);
    }
    PlaySinWav(0, 0, 0);
}

// Keeps each run's time per image, to set the exact loop against the make.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            seconds_[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios(const std::vector<std::string> &cases) const
    {
        std::printf("\nexact loop / library make, per image:\n");
        for (const std::string &name : cases) {
            const auto exact = seconds_.find("exact/" + name), make = seconds_.find("make/" + name);
            if (exact != seconds_.end() && make != seconds_.end())
                std::printf("  %-22s %7.1f x\n", name.c_str(), exact->second / make->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

// A change as the renderer's two sides see it: the caller's Play (the sound and its table
// of starts built, then handed over), and the device's next block of 256 samples, which
// takes the change, finds the new loop's start and renders the crossfade's first part.
void RendererPlay(benchmark::State &state, bool deviceSide)
{
    ToneRenderer renderer;
    int16_t block[256];
    const double pitches[] = {440.0, 466.1637615180899};
    std::vector<ToneRequest> requests;
    for (double Freq : pitches) {
        SharedWav image;
        MakeSinWav(Freq, FitLength(Length(Freq), Freq), Vol, image);
        requests.push_back({image, true, Freq, Vol});
    }
    renderer.Play(requests[0]);
    renderer.Render(block, 256);
    size_t next = 1;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        renderer.Play(requests[next]);
        const auto played = Clock::now();
        renderer.Render(block, 256);
        const auto rendered = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(deviceSide ? rendered - played : played - start).count());
        next = 1 - next;
    }
}

// The cases of both the exact loop and the make, in the order they run.
std::vector<std::string> Register()
{
    std::vector<std::string> cases;
    const auto both = [&](const std::string &name, bool decaying, double Freq, double Len) {
        benchmark::RegisterBenchmark(("exact/" + name).c_str(), ExactLoop, decaying, Freq, Len)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("make/" + name).c_str(), Make, decaying, Freq, Len)
            ->Unit(benchmark::kMicrosecond);
        cases.push_back(name);
    };
    for (double Freq : Pitches) {
        char name[32];
        std::snprintf(name, sizeof name, "steady_3s/%gHz", Freq);
        both(name, false, Freq, FitLength(Length(Freq), Freq));
    }
    both("decaying_1s/440Hz", true, 440.0, 1.0);
    benchmark::RegisterBenchmark("resound/PlaySinWav", Resound)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("renderer/play_callers_side", RendererPlay, false)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("renderer/next_block_devices_side", RendererPlay, true)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    return cases;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> cases = Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(cases);
    benchmark::Shutdown();
}
