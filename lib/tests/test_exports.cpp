// SPDX-License-Identifier: MIT
// The four exports as callers see them: saved files, refused calls and the stop request.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>

#include "quelmo_wav.h"
#include "test_files.h"
#include "made_tones.h"
#include "tones/tone_image.h"
#include "tones/tone_samples.h"

namespace {

using SaveFunction = int32_t (*)(const char *, double, double, double);
using MadeFunction = SharedWav (*)(double Freq, double Len, double Vol);

// Reads a WAV file with Python's wave module: "channels width rate frames compression"
// followed by the first three samples.
std::string ReadBackWithPython(const std::string &path)
{
    // The path follows the closing quote of the script, so the shell hands it over as sys.argv[1],
    // unquoted: it must hold no spaces or shell characters. With no frames *s[:3] expands to
    // nothing, and the line ends at "NONE".
    const std::string command =
        "python3 -c 'import sys, wave, struct\n"
        "w = wave.open(sys.argv[1])\n"
        "p = w.getparams()\n"
        "s = struct.unpack(\"<%dh\" % p.nframes, w.readframes(p.nframes))\n"
        "print(p.nchannels, p.sampwidth, p.framerate, p.nframes, p.comptype, *s[:3])' " +
        path;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // A script that fails gives a nonzero status, and the prefix then makes the text differ from
    // whatever a test expects.
    return pclose(pipe) == 0 ? output : "python failed: " + output;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory and can
// compare the whole listing.
class Exports : public testing::Test {
protected:
    std::string Path(const char *name) const { return dir_.Path(name); }
    std::set<std::string> Listing() const { return dir_.Listing(); }

    ScratchDir dir_;
};

TEST_F(Exports, SaveWritesTheImageAsAWavFile)
{
    // The sizes are 44 bytes of header and 2 a frame: 44 + 2 x 132300 = 264644. A fitted steady
    // tone ends on a whole period: 466 periods of 466.16 Hz take 44084.5 samples, cut to 44084,
    // while the decaying tone keeps all 44100. At 0.5 Hz no period fits into 1 s, which leaves the
    // header alone.
    const struct {
        const char *name;
        SaveFunction save;
        MadeFunction made;
        double Freq, Len;
        size_t bytes;
        const char *readBack;
    } cases[] = {
        {"steady 3 s", SaveSinWav, SteadyImage, 440, 3.0, 264644, "1 2 44100 132300 NONE 0 821 1639\n"},
        {"steady, length fitted", SaveSinWav, SteadyImage, 466.1637615180899, 1.0, 88212,
         "1 2 44100 44084 NONE 0 870 1736\n"},
        {"decaying", SaveAttSinWav, DecayingImage, 440, 1.0, 88244, "1 2 44100 44100 NONE 0 131 262\n"},
        {"decaying, length not fitted", SaveAttSinWav, DecayingImage, 466.1637615180899, 1.0, 88244,
         "1 2 44100 44100 NONE 0 139 278\n"},
        {"no samples", SaveSinWav, SteadyImage, 0.5, 1.0, 44, "1 2 44100 0 NONE\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One name serves all cases, so each save after the first must replace a file; a longer
        // old one would show any tail left behind.
        const std::string path = Path("tone.wav");
        ASSERT_EQ(c.save(path.c_str(), c.Freq, c.Len, 0.4), -1);
        const Bytes file = ReadFile(path);
        EXPECT_EQ(file.size(), c.bytes);
        EXPECT_EQ(file, *c.made(c.Freq, c.Len, 0.4));
        EXPECT_EQ(ReadBackWithPython(path), c.readBack);
    }
    EXPECT_EQ(Listing(), std::set<std::string>{"tone.wav"});
}

// However long, a save's image is freed as the save returns: here 600 s, 53 MB.
TEST_F(Exports, ASaveKeepsNoImageOnceItReturns)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back for a while";
#endif
    // Made before the save, since its constructor sets the peak back. The image takes 600 x 44100
    // x 2 bytes, about 51680 KiB, just over the bound below.
    const MemoryRise memory;
    ASSERT_EQ(SaveSinWav(Path("tone.wav").c_str(), 440, 600, 0.4), -1);
    EXPECT_GT(memory.PeakKiB(), 50000) << "the image was made";
    EXPECT_LT(memory.NowKiB(), 5000) << "and is held no more";
}

// At full volume the decaying tone's envelope would grow without bound past the tone's
// end: built with UndefinedBehaviorSanitizer, this shows no sample is computed there.
TEST_F(Exports, DecayingToneOfAFewSamplesAtFullVolume)
{
    const std::string path = Path("tone.wav");
    for (int samples = 1; samples <= 17; ++samples) {
        SCOPED_TRACE(samples);
        const double Len = 1.0 * samples / 44100;
        ASSERT_EQ(SaveAttSinWav(path.c_str(), 440.0, Len, 1.0), -1);
        // Counted from Len, not taken from samples: the division rounds, and where Len falls just
        // below the true quotient the cut product can be samples - 1.
        const auto n = static_cast<int32_t>(44100 * static_cast<long double>(Len));
        std::vector<int16_t> expected;
        for (int32_t i = 0; i < n; ++i) expected.push_back(DecayingSample(i, n, 440.0, 1.0));
        const Bytes file = ReadFile(path);
        // The data size stands in the last 4 bytes of the 44-byte header, at 2 bytes a sample.
        EXPECT_EQ(FieldAt(file, 40, 4), 2u * n);
        EXPECT_EQ(SamplesOf(file, WavHeaderSize), expected);
    }
}

TEST_F(Exports, ZeroFrequencyOnlyStops)
{
    const std::string path = Path("tone.wav");
    // 48695 x 88200 = 4294899000 bytes, just under 2^32; one second more would pass it.
    const double Len = 48695;  // an image of 4 GiB, were one made
    const MemoryRise memory;
    // A save's true result has all bits set, a play's is nonzero: no file is written.
    EXPECT_EQ(SaveSinWav(path.c_str(), 0.0, Len, 0.4), -1);
    EXPECT_EQ(SaveAttSinWav(path.c_str(), 0.0, Len, 0.4), -1);
    // Without a name this still succeeds, as 0 Hz is a stop request; at 440 Hz the same null name
    // is refused.
    EXPECT_EQ(SaveSinWav(nullptr, 0.0, Len, 0.4), -1);
    EXPECT_NE(PlaySinWav(0.0, Len, 0.4), 0);
    // Negative zero compares equal to zero, so it stops too.
    EXPECT_NE(PlayAttSinWav(-0.0, Len, 0.4), 0);
    // The bound is 1 GiB, in KiB; the peak would show even an image already freed.
    EXPECT_LT(memory.PeakKiB(), 1 << 20) << "no image was made";
    EXPECT_TRUE(Listing().empty());
}

TEST_F(Exports, RefusedArgumentsGiveEinvalAndWriteNothing)
{
    const std::string path = Path("tone.wav");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *name;
        // A std::function, because some of the lambdas capture the locals above, which a plain
        // function pointer cannot hold.
        std::function<int32_t()> call;
    } calls[] = {
        {"steady save, no name", [] { return SaveSinWav(nullptr, 440, 1.0, 0.4); }},
        {"decaying save, no name", [] { return SaveAttSinWav(nullptr, 440, 1.0, 0.4); }},
        {"steady save, frequency NaN", [&] { return SaveSinWav(path.c_str(), nan, 1.0, 0.4); }},
        {"steady save, infinite frequency", [&] { return SaveSinWav(path.c_str(), inf, 1.0, 0.4); }},
        {"decaying save, negative length", [&] { return SaveAttSinWav(path.c_str(), 440, -1.0, 0.4); }},
        {"steady play, volume NaN", [&] { return PlaySinWav(440, 1.0, nan); }},
        {"decaying play, length too long", [] { return PlayAttSinWav(440, 1e6, 0.4); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        // Cleared each time, so that EINVAL left by the previous call cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_TRUE(Listing().empty());
}

}  // namespace
