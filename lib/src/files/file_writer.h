// SPDX-License-Identifier: MIT
// Replacing a whole file so that it never stays half written.
#pragma once

#include <cstddef>
#include <cstdint>

// A replacement under way: the new file, not yet in the place of the old one.
struct FileReplacement;

// Begins replacing the regular file at path, or creating it, links followed to their
// final target (a dangling link gets the file it points to). Makes the new file at
// once, so that a save which cannot succeed fails before its data is made. Returns
// null with errno set: EISDIR for a directory, EEXIST for any other existing file that
// is not regular (a device, FIFO or socket), ELOOP for a loop of links, or the file
// system's error.
FileReplacement *BeginReplacing(const char *path);

// Writes data as the whole new file and puts it in the place of the old one, which
// keeps its permissions; ends the replacement. Returns false with errno set, and the
// old file (or its absence) as before.
bool CommitReplacement(FileReplacement *replacement, const uint8_t *data, size_t size);

// Ends the replacement leaving the old file (or its absence) as it was.
void AbandonReplacement(FileReplacement *replacement);
