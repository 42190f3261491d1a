# SPDX-License-Identifier: MIT
# The installed library as the imported target quelmo_wav::quelmo_wav.
include("${CMAKE_CURRENT_LIST_DIR}/quelmo_wav-targets.cmake")
