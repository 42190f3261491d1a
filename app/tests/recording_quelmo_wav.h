// SPDX-License-Identifier: MIT
// A stand-in for the waveform library: the same four functions, which only record
// their calls as text (the numbers with all their digits) and can be told to fail.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> &RecordedCalls();

// Every save fails from now on, returning 0 with errno = error; 0 makes saves succeed again.
void FailSaves(int error);

// Every play that would start a tone fails from now on, returning 0 with errno = error;
// stopping still succeeds. 0 makes plays succeed again.
void FailPlays(int error);

// How a call is recorded, e.g. "PlaySinWav(440, 1, 0.40000000000000002)".
std::string CallText(const char *function, double Freq, double Len, double Vol);
std::string CallText(const char *function, const char *FileName, double Freq, double Len, double Vol);
