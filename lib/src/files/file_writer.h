// SPDX-License-Identifier: MIT
// Replacing a whole file so that it never stays half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A replacement under way: the new file, not yet in the place of the old one.
struct FileReplacement;

// Ends the replacement leaving the old file (or its absence) as it was, and the cause
// of failure (errno, GetLastError()) as it is.
void AbandonReplacement(FileReplacement *replacement);

struct ReplacementAbandoner {
    void operator()(FileReplacement *replacement) const { AbandonReplacement(replacement); }
};

// A replacement that is abandoned unless it is committed, however its owner's scope
// ends (an exception too).
using OwnedReplacement = std::unique_ptr<FileReplacement, ReplacementAbandoner>;

// Begins replacing the regular file at path, or creating it, links followed to their
// final target (a dangling link gets the file it points to). Makes the new file at
// once, so that a save which cannot succeed fails before its data is made. Returns
// null with the cause left as the platform leaves it (errno, GetLastError()): a
// directory, any other existing file that is not regular (a device, FIFO or socket), a
// loop of links, a file the caller may not write (read-only), a link others planted in
// a shared folder, or the file system's error. Safe to call from several threads.
OwnedReplacement BeginReplacing(const char *path);

// Writes data as the whole new file and puts it in the place of the old one, whose
// permissions (and, where the caller may, owner) it takes; ends the replacement.
// Returns false with the cause set, and the old file (or its absence) as before, unless
// only the final sync of the folder failed: the new file is in place then.
bool CommitReplacement(OwnedReplacement replacement, const uint8_t *data, size_t size);
