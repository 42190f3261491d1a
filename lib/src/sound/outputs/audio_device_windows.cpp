// SPDX-License-Identifier: MIT
// The output on Windows: the shared-mode audio client where the system has one (Vista
// and later), waveOut otherwise. And the DLL's entry point, which keeps the DLL loaded
// and tells the outputs when the process is ending.
#include <windows.h>

#include "sound/audio_device.h"

namespace {

// Set by DllMain when the process ends: the system has then ended every other thread.
bool processEnding = false;

}  // namespace

// The DLL's entry point, called before the C++ runtime's own.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // Once loaded, the DLL stays until the process ends. The player's thread runs the
    // DLL's code, and no thread can end while a DLL is being unloaded: unloading would
    // pull the code from under it.
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &self);
    }
    // Pinned, it is detached only as the process ends, which lpReserved then says.
    if (reason == DLL_PROCESS_DETACH && reserved) processEnding = true;
    return TRUE;
}

bool ProcessEnding()
{
    return processEnding;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    if (auto device = OpenWasapiDevice(renderer)) return device;
    return OpenWaveOutDevice(renderer);
}
