// SPDX-License-Identifier: MIT
#include "recording_quelmo_wav.h"

#include "quelmo_wav.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The errno value that saves fail with, or 0 for success; it holds until set again, so tests must
// reset it between cases.
int saveError = 0;
int playError = 0;

std::string Number(double value)
{
    char text[32];
    // 17 significant digits tell any two different doubles apart: 0.4 becomes 0.40000000000000002.
    // The longest finite result has 24 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Arguments(double Freq, double Len, double Vol)
{
    return Number(Freq) + ", " + Number(Len) + ", " + Number(Vol);
}

// Keeps a call, and where ORVESSA_CALL_LOG names a file (as for a program that loads
// this library in place of the real one), appends it there as a line at once.
void Record(const std::string &call)
{
    RecordedCalls().push_back(call);
    if (const char *log = std::getenv("ORVESSA_CALL_LOG")) {
        // If the log cannot be opened, the line is skipped silently and the call stays in memory.
        if (FILE *file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", call.c_str());
            std::fclose(file);
        }
    }
}

int32_t Save(const char *function, const char *FileName, double Freq, double Len, double Vol)
{
    // Recorded before the outcome is chosen, so failed saves are listed too. No sound file is
    // written.
    Record(CallText(function, FileName, Freq, Len, Vol));
    if (saveError == 0) return -1;
    // Set after Record, whose file calls may change errno.
    errno = saveError;
    return 0;
}

int32_t Play(const char *function, double Freq, double Len, double Vol)
{
    Record(CallText(function, Freq, Len, Vol));
    // Frequency 0 is the stop call, which succeeds even while plays are set to fail. Success is 1
    // here but -1 for a save.
    if (playError == 0 || Freq == 0.0) return 1;
    errno = playError;
    return 0;
}

}  // namespace

std::vector<std::string> &RecordedCalls()
{
    // Built on first use and returned by reference, so callers can clear the list.
    static std::vector<std::string> calls;
    return calls;
}

void FailSaves(int error) { saveError = error; }

void FailPlays(int error) { playError = error; }

std::string CallText(const char *function, double Freq, double Len, double Vol)
{
    return std::string(function) + "(" + Arguments(Freq, Len, Vol) + ")";
}

std::string CallText(const char *function, const char *FileName, double Freq, double Len, double Vol)
{
    return std::string(function) + "(" + FileName + ", " + Arguments(Freq, Len, Vol) + ")";
}

int32_t SaveAttSinWav(const char *FileName, double Freq, double Len, double Vol)
{
    // __func__ puts this function's own name in the record, so renaming it changes the recorded
    // text.
    return Save(__func__, FileName, Freq, Len, Vol);
}

int32_t PlayAttSinWav(double Freq, double Len, double Vol) { return Play(__func__, Freq, Len, Vol); }

int32_t SaveSinWav(const char *FileName, double Freq, double Len, double Vol)
{
    return Save(__func__, FileName, Freq, Len, Vol);
}

int32_t PlaySinWav(double Freq, double Len, double Vol) { return Play(__func__, Freq, Len, Vol); }
