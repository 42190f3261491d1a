// SPDX-License-Identifier: MIT
// The names a save gives its new file while it is not yet in the place of the old one.
#pragma once

#include <string>

// ".quelmo_wav.<writer>.<number>.tmp", where writer is the process's id and number
// goes up with every name the process takes: unique among live writers in one folder.
std::string TemporaryName(unsigned long writer);

// Whether name is one that TemporaryName gives (in any process).
bool IsTemporaryName(const char *name);
