// SPDX-License-Identifier: MIT
// libFuzzer target over the four exports. An input chooses an export, what lies at the
// file name a save is given, and the raw bits of Freq, Len and Vol:
//   byte 0: export (SaveAttSinWav, PlayAttSinWav, SaveSinWav, PlaySinWav, modulo 4)
//   byte 1: file scenario (modulo the table below)
//   bytes 2-9, 10-17, 18-25: Freq, Len, Vol as little-endian doubles (missing bytes 0)
// After every call it checks what quelmo_wav.h promises: the result and errno; on a
// failed save, no file left behind and the old one unchanged; on a successful one, a
// file of 44 + 2n bytes; with Freq 0, the stop's result and nothing changed on disk.
// A broken promise aborts.
// Lengths that would give large images are folded below 5 s, so runs stay quick.
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "quelmo_wav.h"
#include "tones/tone_image.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch;

// What can lie at the file name a save is given, and what the save must do there.
struct Scenario {
    const char *name;
    void (*prepare)();
    const char *fileName;  // relative to Scratch; null: no name at all
    const char *written;   // the file a save writes, or null if it must fail
    int cause;             // errno of a save that must fail
};

void WriteOld(const fs::path &path)
{
    std::ofstream(path, std::ios::binary) << "the old file";
}

const Scenario Scenarios[] = {
    {"new file", [] {}, "tone.wav", "tone.wav", 0},
    {"old file", [] { WriteOld(Scratch / "tone.wav"); }, "tone.wav", "tone.wav", 0},
    {"link to an old file",
     [] {
         WriteOld(Scratch / "tone.wav");
         fs::create_symlink("tone.wav", Scratch / "link");
     },
     "link", "tone.wav", 0},
    {"dangling link", [] { fs::create_symlink("tone.wav", Scratch / "link"); }, "link", "tone.wav", 0},
    {"link to a folder on the way",
     [] {
         fs::create_directory(Scratch / "sub");
         fs::create_symlink("sub", Scratch / "folder");
     },
     "folder/tone.wav", "sub/tone.wav", 0},
    {"read-only file",
     [] {
         WriteOld(Scratch / "tone.wav");
         fs::permissions(Scratch / "tone.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "tone.wav", nullptr, EACCES},
    {"link loop", [] { fs::create_symlink("link", Scratch / "link"); }, "link", nullptr, ELOOP},
    {"FIFO", [] { mkfifo((Scratch / "fifo").c_str(), 0666); }, "fifo", nullptr, EEXIST},
    {"folder", [] { fs::create_directory(Scratch / "tone.wav"); }, "tone.wav", nullptr, EISDIR},
    {"missing folder", [] {}, "missing/tone.wav", nullptr, ENOENT},
    {"empty name", [] {}, "", nullptr, ENOENT},
    {"no name", [] {}, nullptr, nullptr, EINVAL},
};
constexpr size_t ScenarioCount = sizeof Scenarios / sizeof Scenarios[0];

// Everything in the scratch folder: each name with its kind, a link's target and a
// file's bytes.
using Snapshot = std::map<std::string, std::string>;

std::string Contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Snapshot Snap()
{
    Snapshot snapshot;
    for (const auto &entry : fs::recursive_directory_iterator(Scratch)) {
        const std::string name = entry.path().lexically_relative(Scratch).string();
        if (entry.is_symlink())
            snapshot[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            snapshot[name] = "file " + Contents(entry.path());
        else
            snapshot[name] = "kind " + std::to_string(static_cast<int>(entry.status().type()));
    }
    return snapshot;
}

[[noreturn]] void Broken(const char *promise, const Scenario &scenario)
{
    std::fprintf(stderr, "broken: %s (file: %s)\n", promise, scenario.name);
    std::abort();
}

void Expect(bool kept, const char *promise, const Scenario &scenario)
{
    if (!kept) Broken(promise, scenario);
}

double ReadDouble(const uint8_t *bytes)
{
    uint64_t bits = 0;
    for (int k = 7; k >= 0; --k) bits = (bits << 8) | bytes[k];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The sample count the header promises for a tone of length Len, or -1 if the inputs
// are refused (EINVAL).
int64_t ExpectedSamples(double Freq, double Len, double Vol)
{
    if (!std::isfinite(Freq) || !std::isfinite(Len) || !std::isfinite(Vol)) return -1;
    const long double count = 44100.0L * Len;
    if (!(count > -1) || count >= 2147483630.0L) return -1;
    return static_cast<int64_t>(count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // never a real sound
    char pattern[] = "/tmp/quelmo_fuzz.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    Scratch = pattern;
    std::atexit([] { fs::remove_all(Scratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t input[26] = {};
    std::memcpy(input, data, size < sizeof input ? size : sizeof input);
    const int which = input[0] % 4;
    const Scenario &scenario = Scenarios[input[1] % ScenarioCount];
    const double Freq = ReadDouble(input + 2);
    double Len = ReadDouble(input + 10);
    const double Vol = ReadDouble(input + 18);
    // Fitting shortens a length by at most half, so longer ones stay refused.
    if (Len > 5 && Len < 4.0 * 2147483630 / 44100) Len = std::fmod(Len, 5.0);

    for (const auto &entry : fs::directory_iterator(Scratch)) fs::remove_all(entry.path());
    scenario.prepare();
    const Snapshot before = Snap();
    const std::string path = scenario.fileName ? (Scratch / scenario.fileName).string() : "";
    const char *FileName = scenario.fileName ? (*scenario.fileName ? path.c_str() : "") : nullptr;

    const bool steady = which >= 2;
    const bool save = which % 2 == 0;
    errno = 0;
    int32_t result = 0;
    switch (which) {
    case 0: result = SaveAttSinWav(FileName, Freq, Len, Vol); break;
    case 1: result = PlayAttSinWav(Freq, Len, Vol); break;
    case 2: result = SaveSinWav(FileName, Freq, Len, Vol); break;
    case 3: result = PlaySinWav(Freq, Len, Vol); break;
    }
    const int cause = errno;
    const Snapshot after = Snap();

    if (Freq == 0.0) {
        Expect(after == before, "Freq 0 changes nothing on disk", scenario);
        Expect(save ? result == -1 : result != 0, "Freq 0 stops: a save gives -1, a play nonzero", scenario);
        return 0;
    }
    const int64_t n = ExpectedSamples(Freq, steady ? FitLength(Len, Freq) : Len, Vol);
    const bool refused = n < 0 || (save && !FileName);
    if (refused) {
        Expect(result == 0 && cause == EINVAL, "refused inputs give 0 and EINVAL", scenario);
        Expect(after == before, "refused inputs change nothing on disk", scenario);
        return 0;
    }
    if (!save) {
        Expect(result != 0 || cause == ENODEV || cause == ETIMEDOUT, "a play starts or gives ENODEV", scenario);
        Expect(after == before, "a play changes nothing on disk", scenario);
        return 0;
    }
    if (!scenario.written) {
        Expect(result == 0 && cause == scenario.cause, "a hopeless save gives 0 and its errno", scenario);
        Expect(after == before, "a failed save leaves no file and the old one unchanged", scenario);
        return 0;
    }
    Expect(result == -1, "a save that can succeed returns -1", scenario);
    const auto file = after.find(scenario.written);
    Expect(file != after.end() && file->second.size() == 5 + 44 + 2 * static_cast<size_t>(n),
           "the saved file holds 44 + 2n bytes", scenario);
    SharedWav made;  // the library's image of the same tone, made again here
    const int remade =
        steady ? MakeSinWav(Freq, FitLength(Len, Freq), Vol, made) : MakeAttSinWav(Freq, Len, Vol, made);
    Expect(remade == 0 && made, "the saved tone can be made again", scenario);
    const std::string image = made ? std::string(made->begin(), made->end()) : std::string();
    Expect(file->second.compare(5, std::string::npos, image) == 0, "the saved file holds the image", scenario);
    Snapshot expected = before;
    expected[scenario.written] = file->second;
    Expect(after == expected, "a save changes nothing but its file", scenario);
    return 0;
}
