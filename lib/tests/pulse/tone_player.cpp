// SPDX-License-Identifier: MIT
// Sounds the A above middle C at 0.4 of full scale through the shared library for the
// given number of seconds, then stops it, then stays on for the given number of seconds
// more (none by default). Given a third number, it changes the pitch every that many
// milliseconds while it sounds, stepping a semitone up an octave and back down, as a user
// who holds a key down would. Exits non-zero if the start, a change or the stop fails. On Windows it
// binds the DLL as a program in another language would: loaded at run time, PlaySinWav
// found by its ordinal, and freed at the end.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "quelmo_wav.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Says why a call failed: errno, or on Windows the system's error code.
void Report(const char *call)
{
#ifdef _WIN32
    std::fprintf(stderr, "%s: error %lu\n", call, GetLastError());
#else
    std::perror(call);
#endif
}

// Whether a play failed because the output did not answer in time.
bool TimedOut()
{
#ifdef _WIN32
    return GetLastError() == ERROR_TIMEOUT;
#else
    return errno == ETIMEDOUT;
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s SECONDS [SECONDS_AFTER_STOP [CHANGE_EVERY_MS]]\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    const HMODULE dll = LoadLibraryA("quelmo_wav.dll");
    const FARPROC found = dll ? GetProcAddress(dll, MAKEINTRESOURCEA(4)) : nullptr;
    const auto play = reinterpret_cast<decltype(&PlaySinWav)>(reinterpret_cast<void (*)()>(found));
    if (!play) {
        std::fprintf(stderr, "quelmo_wav.dll, ordinal 4: error %lu\n", GetLastError());
        return 1;
    }
#else
    const auto play = PlaySinWav;
#endif
    // An output slow to open the first time (a sound server waking) makes a play give up
    // after half a second while it opens on, for the next play: plays for 5 s at most.
    bool started = play(440.0, 1.0, 0.4);
    for (int attempt = 1; !started && TimedOut() && attempt < 10; ++attempt) started = play(440.0, 1.0, 0.4);
    if (!started) {
        Report("PlaySinWav(440, 1, 0.4)");
        return 1;
    }
    const std::chrono::duration<double> sounding(std::atof(argv[1]));
    if (argc == 4) {
        const std::chrono::duration<double, std::milli> every(std::atof(argv[3]));
        const auto end = std::chrono::steady_clock::now() + sounding;
        for (int change = 1; std::chrono::steady_clock::now() + every < end; ++change) {
            std::this_thread::sleep_for(every);
            const int semitone = change % 24 < 12 ? change % 24 : 24 - change % 24;
            const double Freq = 440.0 * std::pow(2.0, semitone / 12.0);
            if (!play(Freq, 3.0, 0.4)) {
                Report("PlaySinWav, a change");
                return 1;
            }
        }
        std::this_thread::sleep_until(end);
    } else {
        std::this_thread::sleep_for(sounding);
    }
    if (!play(0.0, 0.0, 0.0)) {
        Report("PlaySinWav(0, 0, 0)");
        return 1;
    }
    if (argc >= 3) std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
#ifdef _WIN32
    if (!FreeLibrary(dll)) {
        std::fprintf(stderr, "FreeLibrary: error %lu\n", GetLastError());
        return 1;
    }
    // The DLL stays loaded, and its player pauses the output 3 s after the stop, keeping
    // it open. Wait for that: Wine 8 may crash when a process ends with a waveform output
    // open. With a shared-mode client open, paused or not, the 64-bit Wine 8 still dies
    // of a segmentation fault in its own exit now and then (7 of 200 such ends; none of
    // 200 of the 32-bit build, of a client of the tests' own that releases its client
    // first, or of this one ending as below), after the tone has played: the process
    // ends at once, as one ended from outside would, without the system's ending of its
    // libraries.
    Sleep(3500);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    return 0;
}
