// SPDX-License-Identifier: MIT
// The names a save gives its new file while it is not yet in the place of the old one.
#pragma once

#include <string>

// ".quelmo_wav.<writer>.<number>.tmp", where writer is the process's id and number is
// drawn at random, so that no one can foresee the name and take it first. A name may
// still be taken: the caller creates it exclusively and draws another if it exists.
std::string TemporaryName(unsigned long writer);

// Whether name is one that TemporaryName gives (in any process).
bool IsTemporaryName(const char *name);
