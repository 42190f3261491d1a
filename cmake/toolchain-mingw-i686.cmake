# SPDX-License-Identifier: MIT
# 32-bit Windows. Doubles are computed with SSE2, as on x86-64, so that they round to
# double at every step (the x87 unit would keep them at extended precision, which the
# tone arithmetic does not expect); long double stays the x87 80-bit format.
set(MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
