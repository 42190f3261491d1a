// SPDX-License-Identifier: MIT
// Whether the process is ending under the library.
#pragma once

// True once the process is ending with every thread but the caller's already stopped,
// as Windows has it when a DLL's objects are destroyed at the process's exit: then no
// other thread will answer, and nothing may be waited for. Always false on Linux, where
// a process's threads run on while it exits.
bool ProcessEnding();
