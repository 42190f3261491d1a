// SPDX-License-Identifier: MIT
// Plays the listening scenarios through the shared library as the program would call it,
// and logs each call on standard output with the monotonic time it was made:
//   scenario NAME
//   call SECONDS KIND FREQ VOL     (KIND: start, change, stop, once)
//   clock SECONDS                  (Windows: its clock now, to set it against the recorder's)
//   opened                         (Windows: its output is open; it waits for a line on
//                                  standard input before the scenarios)
// Given a scenario name, it plays only the scenarios whose names contain that text; the
// long ones ("changes and hold", "start after 5 s", "start after a minute") only when
// named so.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quelmo_wav.h"
#include "tone_settings.h"
#ifdef _WIN32
#include "wasapi_reference.h"
#endif

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Wait(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Log(const char *kind, double Freq, double Vol, double at)
{
    std::printf("call %.6f %s %.17g %.17g\n", at, kind, Freq, Vol);
    std::fflush(stdout);
}

bool Call(const char *kind, double Freq, double Len, double Vol)
{
    const double at = Now();
    const bool once = std::strcmp(kind, "once") == 0;
    const int32_t result = once ? PlayAttSinWav(Freq, Len, Vol) : PlaySinWav(Freq, Len, Vol);
    Log(kind, Freq, Vol, at);
    if (!result) std::perror(kind);
    return result != 0;
}

// The program's calls: play at its settings, a step that re-sounds, and stop.
struct Program {
    ToneSettings settings;
    double F() const { return Tone(settings.Note, settings.Oct, settings.Tuning); }
    bool Play() { return Call("start", F(), 1.0, settings.Vol); }
    bool StepAndResound(Setting which, int direction)
    {
        Step(settings, which, direction);
        ApplyRange(settings);
        return Call("change", F(), Length(F()), settings.Vol);
    }
    bool Stop() { return Call("stop", 0.0, 0.0, 0.0); }
};

// Steps one setting `count` times, holding each tone for `hold` seconds.
bool Steps(Program &program, Setting which, int direction, int count, double hold)
{
    bool ok = program.Play();
    Wait(hold);
    for (int i = 0; i < count && ok; ++i) {
        ok = program.StepAndResound(which, direction);
        Wait(hold);
    }
    ok = program.Stop() && ok;
    Wait(0.3);
    return ok;
}

// `times` times: a start, half a second of tone, a stop and `silence` seconds of
// silence (0.3 s after the last).
bool StartsAndStops(Program &program, int times = 5, double silence = 0.3)
{
    bool ok = true;
    for (int i = 0; i < times; ++i) {
        ok &= program.Play();
        Wait(0.5);
        ok &= program.Stop();
        Wait(i + 1 < times ? silence : 0.3);
    }
    return ok;
}

// A new pitch every 20 ms for a minute, the tuning stepped up and down by 1 Hz, then a
// minute's hold: what the real-time path is judged on beside a busy machine.
bool ChangesAndHold(Program &program)
{
    bool ok = program.Play();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000 && ok; ++i) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        ok = program.StepAndResound(Setting::Tuning, (i / 10) % 2 ? -1 : 1);
    }
    Wait(60);
    return program.Stop() && ok;
}

struct Scenario {
    const char *name;
    std::function<bool(Program &)> run;
    bool onlyWhenNamed = false;
};

const std::vector<Scenario> &Scenarios()
{
    static const std::vector<Scenario> all = {
        {"start", [](Program &p) { return StartsAndStops(p); }},
        {"stop", [](Program &p) {
             p.settings.Note = 2;  // B, not a whole number of Hz
             return StartsAndStops(p);
         }},
        {"short run", [](Program &p) {
             // Start, a note step, a volume step, a hold across two wraps of the 3 s
             // loop, and a stop.
             bool ok = p.Play();
             Wait(0.5);
             ok &= p.StepAndResound(Setting::Note, 1);
             Wait(0.5);
             ok &= p.StepAndResound(Setting::Vol, 1);
             Wait(6.5);
             return p.Stop() && ok;
         }},
        {"note steps", [](Program &p) { return Steps(p, Setting::Note, 1, 12, 0.4); }},
        {"octave steps", [](Program &p) {
             return Steps(p, Setting::Oct, 1, 3, 0.4) && Steps(p, Setting::Oct, -1, 6, 0.4);
         }},
        {"volume steps", [](Program &p) {
             return Steps(p, Setting::Vol, 1, 3, 0.4) && Steps(p, Setting::Vol, -1, 4, 0.4);
         }},
        {"held note", [](Program &p) {
             // C an octave down, re-sounded by a step as the program does: a loop of
             // about 3 s that is not a whole number of Hz, held across six wraps.
             p.settings.Note = 3;
             p.settings.Oct = -1;
             bool ok = p.Play();
             Wait(0.3);
             ok &= p.StepAndResound(Setting::Tuning, 1);
             Wait(20);
             return p.Stop() && ok;
         }},
        {"once-play", [](Program &) {
             bool ok = Call("once", 440, 1.0, 0.8);
             Wait(1.5);
             ok &= Call("once", 659.25, 1.0, 0.8);
             Wait(0.4);
             ok &= Call("stop", 0.0, 0.0, 0.0);
             Wait(0.3);
             return ok;
         }},
        {"changes and hold", ChangesAndHold, true},
        // Longer silences before the next start than the output plays on for: heard as
        // quickly as a change, or the output was closed or slow to resume.
        {"start after 5 s", [](Program &p) { return StartsAndStops(p, 2, 5); }, true},
        {"start after a minute", [](Program &p) { return StartsAndStops(p, 2, 60); }, true},
#ifdef _WIN32
        {"reference hold", [](Program &p) {
             // The held note's tone through the test's own minimal client, queued as deep;
             // last, as its stream changes the server's latency as the output's opening
             // does, and the output closes while it plays.
             p.settings.Note = 3;
             p.settings.Oct = -1;
             p.settings.Tuning += 1;
             static double Freq, Vol;
             Freq = p.F();
             Vol = p.settings.Vol;
             return SoundReference(Freq, Vol, 20.3, [] { Log("start", Freq, Vol, Now()); },
                                   [] { Log("stop", 0, 0, Now()); });
         }},
#endif
    };
    return all;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    bool ok = true;
#ifdef _WIN32
    // Under Wine this clock need not be the recorder's: it reads these lines as they come.
    for (int i = 0; i < 20; ++i) {
        std::printf("clock %.6f\n", Now());
        std::fflush(stdout);
        Wait(0.005);
    }
    // The output is opened first, at volume 0, and given time to settle: Wine's driver
    // connecting its stream changes the server's latency, and the recorder hears of it
    // only at its next timing update, up to a second later, so that the first
    // scenario's latencies would be measured long.
    ok = PlaySinWav(440, 1.0, 0.0) != 0;
    Wait(1.5);
    ok = PlaySinWav(0.0, 0.0, 0.0) != 0 && ok;
    // Opening it rewrote the sinks' entries in Wine's registry, which Wine's server saves
    // within 30 s, holding every client meanwhile: the recorder waits that out first.
    std::printf("opened\n");
    std::fflush(stdout);
    char line[16];
    ok = std::fgets(line, sizeof line, stdin) != nullptr && ok;
#endif
    for (const Scenario &scenario : Scenarios()) {
        if (std::string(scenario.name).find(only) == std::string::npos) continue;
        if (scenario.onlyWhenNamed && only.empty()) continue;
        std::printf("scenario %s\n", scenario.name);
        std::fflush(stdout);
        Wait(0.3);
        Program program;
        ok &= scenario.run(program);
        Wait(0.3);
    }
    return ok ? 0 : 1;
}
