// SPDX-License-Identifier: MIT
// The DLL's entry point, which keeps the DLL loaded and tells when the process is ending.
#include "platform/process_ending.h"

#include <windows.h>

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
