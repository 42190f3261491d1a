// SPDX-License-Identifier: MIT
// Sounds the A above middle C at 0.4 of full scale through the shared library for the
// given number of seconds, then stops it, then stays on for the given number of seconds
// more (none by default). Exits non-zero if the start or the stop fails. On Windows it
// binds the DLL as a program in another language would: loaded at run time, PlaySinWav
// found by its ordinal, and unloaded at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "quelmo_wav.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS [SECONDS_AFTER_STOP]\n", argv[0]);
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
    if (!play(440.0, 1.0, 0.4)) {
        std::perror("PlaySinWav(440, 1, 0.4)");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[1])));
    if (!play(0.0, 0.0, 0.0)) {
        std::perror("PlaySinWav(0, 0, 0)");
        return 1;
    }
    if (argc == 3) std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
#ifdef _WIN32
    if (!FreeLibrary(dll) || GetModuleHandleA("quelmo_wav.dll")) {
        std::fprintf(stderr, "quelmo_wav.dll not unloaded: error %lu\n", GetLastError());
        return 1;
    }
    // The library hands its output over to be closed once unloaded. Let that happen:
    // Wine 8 may crash when a process ends with a waveform output still open.
    Sleep(500);
#endif
    return 0;
}
