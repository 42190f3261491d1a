// SPDX-License-Identifier: MIT
// Writing a whole file so that it never stays half written.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a new file beside path, then renames it over path: path holds
// either all of them or, on failure, exactly what it held before. A link at path is
// followed, and a file it replaces keeps its permissions. Returns false with errno set.
bool WriteFileReplacing(const char *path, const uint8_t *data, size_t size);
