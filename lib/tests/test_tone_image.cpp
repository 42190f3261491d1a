// SPDX-License-Identifier: MIT
// The tone images: header fields, sample values, fitted lengths and refused inputs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "test_files.h"
#include "tones/tone_image.h"

namespace {

// Makes tone images in memory, steady or decaying as Kind picks, and checks their bytes against
// values worked out separately from the tone's formula. MakeImage hands back the raw result, which
// the refusal tests need; MadeImage expects success, and Made goes on to copy the bytes out for
// the header and sample checks. The tests share one flag, Making, which has to be false whenever a
// make is over, since a make that finds it set is turned away with EBUSY.
enum class Kind { Steady, Decaying };

int MakeImage(Kind kind, double Freq, double Len, double Vol, SharedWav &image)
{
    return kind == Kind::Steady ? MakeSinWav(Freq, Len, Vol, image) : MakeAttSinWav(Freq, Len, Vol, image);
}

// A freshly made image; a failed make fails the test.
SharedWav MadeImage(Kind kind, double Freq, double Len, double Vol)
{
    SharedWav image;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void. After a failed make the function therefore carries on and may return a null image.
    EXPECT_EQ(MakeImage(kind, Freq, Len, Vol, image), 0);
    EXPECT_FALSE(Making);
    return image;
}

// Its bytes.
Bytes Made(Kind kind, double Freq, double Len, double Vol)
{
    const SharedWav image = MadeImage(kind, Freq, Len, Vol);
    // A null image becomes empty bytes, so the caller's size check fails instead of a null pointer
    // being read.
    return image ? *image : Bytes{};
}

struct HeaderCase {
    const char *name;
    Kind kind;
    double Freq, Len, Vol;
    uint32_t n;
    std::vector<int16_t> first;  // the first samples
};

TEST(ToneImage, HeaderDeclaresExactlyTheSamplesThatFollow)
{
    // A length is cut to whole samples towards zero: 1.5 samples give 1, while 0.99 and -0.99 both
    // give 0 and are accepted with a bare header. The first samples follow from the formula:
    // sample 1 of the steady tone is 32767 x 0.4 x sin(2 pi x 440 / 44100), about 821; the
    // decaying one has 0.4 cubed in place of 0.4, about 131.
    const HeaderCase cases[] = {
        {"steady 440 Hz 1 s", Kind::Steady, 440, 1.0, 0.4, 44100, {0, 821, 1639, 2450, 3252, 4041}},
        {"decaying 440 Hz 1 s", Kind::Decaying, 440, 1.0, 0.4, 44100, {0, 131, 262}},
        {"steady 3 s", Kind::Steady, 440, 3.0, 0.4, 132300, {0, 821, 1639}},
        {"one sample", Kind::Decaying, 440, 1.5 / 44100, 0.4, 1, {0}},
        {"under one sample", Kind::Steady, 440, 0.99 / 44100, 0.4, 0, {}},
        {"under one sample, decaying", Kind::Decaying, 440, 0.99 / 44100, 0.4, 0, {}},
        {"zero length", Kind::Steady, 440, 0.0, 0.4, 0, {}},
        {"negative, under one sample", Kind::Steady, 440, -0.99 / 44100, 0.4, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = Made(c.kind, c.Freq, c.Len, c.Vol);
        // Must stop the test on failure, as the lines below read at fixed offsets and copy as many
        // samples as the case lists.
        ASSERT_EQ(image.size(), 44 + 2 * c.n);
        EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 2 bytes a sample, so
        // 88236 for one second.
        EXPECT_EQ(FieldAt(image, 4, 4), 36 + 2 * c.n);
        EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(FieldAt(image, 16, 4), 16u);
        EXPECT_EQ(FieldAt(image, 20, 2), 1u);  // PCM
        EXPECT_EQ(FieldAt(image, 22, 2), 1u);  // channels
        EXPECT_EQ(FieldAt(image, 24, 4), 44100u);
        EXPECT_EQ(FieldAt(image, 28, 4), 88200u);
        EXPECT_EQ(FieldAt(image, 32, 2), 2u);
        EXPECT_EQ(FieldAt(image, 34, 2), 16u);
        EXPECT_EQ(std::string(image.begin() + 36, image.begin() + 40), "data");
        EXPECT_EQ(FieldAt(image, 40, 4), 2 * c.n);
        const auto samples = SamplesOf(image, 44);
        EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + c.first.size()), c.first);
    }
}

struct SignalCase {
    const char *name;
    Kind kind;
    double Freq, Len, Vol;
};

// The value each sample rounds: the exact tone, held within the 16-bit range.
double Expected(const SignalCase &c, size_t i, size_t n)
{
    // The volume is inside the cube, so a decaying tone starts at Vol^3: 0.4 gives 0.064, and 1.5
    // gives 3.375, far into saturation.
    const double envelope = c.kind == Kind::Steady ? c.Vol : std::pow((1 - double(i) / n) * c.Vol, 3);
    const double v = 32767 * envelope * std::sin(2 * M_PI * c.Freq * double(i) / 44100);
    return std::clamp(v, -32768.0, 32767.0);
}

TEST(ToneImage, EverySampleIsTheToneRoundedToNearest)
{
    const SignalCase cases[] = {
        {"steady 440 Hz", Kind::Steady, 440, 1.0, 0.4},
        {"steady A# fitted", Kind::Steady, 466.1637615180899, 0.9996487038856118, 0.4},
        {"steady 3 s at full scale", Kind::Steady, 3520, 3.0, 1.0},
        {"steady saturating", Kind::Steady, 440, 0.1, 1.5},
        {"steady silent", Kind::Steady, 440, 0.1, 0.0},
        {"decaying 440 Hz", Kind::Decaying, 440, 1.0, 0.4},
        {"decaying saturating", Kind::Decaying, 261.6, 0.5, 1.5},
        {"decaying silent", Kind::Decaying, 440, 0.1, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = SamplesOf(Made(c.kind, c.Freq, c.Len, c.Vol), 44);
        // Without this an image with no samples would pass, as the loop would find nothing wrong.
        ASSERT_FALSE(samples.empty());
        // Counts every sample more than half a step from the tone, though only the first five are
        // printed.
        size_t wrong = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            // A sample either rounds the tone or, beyond the range, is pinned to its end:
            // never wrapped to the other sign.
            if (std::abs(samples[i] - Expected(c, i, samples.size())) > 0.5 + 1e-6 && wrong++ < 5)
                ADD_FAILURE() << "sample " << i << " is " << samples[i] << ", tone "
                              << Expected(c, i, samples.size());
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(ToneImage, LoudToneIsPinnedAtTheCrests)
{
    // At volume 1.5 the tone passes full scale wherever the sine exceeds 2/3, about samples 12 to
    // 38 of the first cycle, so the ranges checked below lie well inside the pinned runs.
    const auto samples = SamplesOf(Made(Kind::Steady, 440, 0.1, 1.5), 44);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 32767);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -32768);
    // Around the first crest (sample 25 of a 100.2-sample cycle), a run of pinned samples.
    for (size_t i = 20; i <= 30; ++i) EXPECT_EQ(samples[i], 32767) << i;
    for (size_t i = 70; i <= 80; ++i) EXPECT_EQ(samples[i], -32768) << i;
}

TEST(ToneImage, DecayingToneIsAtAnEighthOfItsStartHalfway)
{
    const auto samples = SamplesOf(Made(Kind::Decaying, 440, 1.0, 0.4), 44);
    // A cycle is 100.2 samples, so a window of 101 takes in a crest wherever it starts. The caller
    // must leave 101 samples after from.
    const auto peak = [&](size_t from) {
        int top = 0;
        for (size_t i = from; i < from + 101; ++i) top = std::max(top, std::abs(int(samples[i])));
        return top;
    };
    // Vol^3 = 0.064 of full scale at the start, (0.5 x 0.4)^3 = 0.008 halfway.
    EXPECT_NEAR(peak(0), 0.064 * 32767, 0.064 * 32767 * 0.01);
    EXPECT_LE(peak(22050), 0.008 * 32767);
    EXPECT_GE(peak(22050), 0.0078 * 32767);
    EXPECT_LE(peak(44100 - 101), 1);
}

TEST(ToneImage, FitLengthShortensInTheRatioOfTheTruncatedFrequency)
{
    // The ratio is the whole part of the frequency over the frequency: 466 / 466.16376 =
    // 0.99964870, and 44100 times that, cut, is 44084 samples. The last case starts from a length
    // already fitted once, and is shortened again.
    const struct {
        double Len, Freq, fitted;
        uint32_t n;
    } cases[] = {
        {1.0, 440, 1.0, 44100},
        {1.0, 466.1637615180899, 0.9996487038856118, 44084},
        {3.0, 440, 3.0, 132300},
        {2.998946111656835, 466.1637615180899, 2.9978925935405503, 132207},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Freq);
        EXPECT_EQ(FitLength(c.Len, c.Freq), c.fitted);
        EXPECT_EQ(FieldAt(Made(Kind::Steady, c.Freq, FitLength(c.Len, c.Freq), 0.4), 40, 4), 2 * c.n);
    }
}

TEST(ToneImage, EachMakeGivesANewImageAndLeavesEveryOtherAlone)
{
    const SharedWav held = MadeImage(Kind::Steady, 440, 0.1, 0.4);
    const Bytes before = *held;
    // Both pointers now share one image, so a make that wrote into the existing buffer would
    // change held too.
    SharedWav next = held;
    ASSERT_EQ(MakeAttSinWav(880, 0.2, 1.0, next), 0);
    EXPECT_NE(next, held);
    EXPECT_EQ(*held, before);
}

TEST(ToneImage, RefusedInputsLeaveTheImageAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Freq, Len, Vol;
    } cases[] = {
        {nan, 1, 0.4}, {inf, 1, 0.4}, {-inf, 1, 0.4},
        {440, nan, 0.4}, {440, inf, 0.4}, {440, -inf, 0.4},
        {440, 1, nan}, {440, 1, inf}, {440, 1, -inf},
        {440, -1.0, 0.4},                  // -44100 samples
        {440, -1.01 / 44100, 0.4},         // just under -1 sample
        {440, 48695.78, 0.4},              // beyond 2^31 samples
        {440, 2147483631.0 / 44100, 0.4},  // one sample beyond what the header's sizes hold
        {440, 1e300, 0.4},
    };
    for (const Kind kind : {Kind::Steady, Kind::Decaying}) {
        const SharedWav before = MadeImage(kind, 440, 0.1, 0.4);
        SharedWav image = before;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.Freq << ", " << c.Len << ", " << c.Vol);
            EXPECT_EQ(MakeImage(kind, c.Freq, c.Len, c.Vol, image), EINVAL);
            EXPECT_EQ(image, before);
            // A refusal that left the flag set would turn every later make away.
            EXPECT_FALSE(Making);
        }
    }
}

TEST(ToneImage, MakeUnderWayTurnsAnotherAway)
{
    // Has to be made before the flag is raised, or this make would be refused as well.
    const SharedWav before = MadeImage(Kind::Steady, 440, 0.1, 0.4);
    SharedWav image = before;
    Making = true;
    EXPECT_EQ(MakeSinWav(880, 0.1, 0.4, image), EBUSY);
    EXPECT_EQ(MakeAttSinWav(880, 0.1, 0.4, image), EBUSY);
    EXPECT_EQ(image, before);
    // The flag outlives the test, so it is lowered for those that follow; the checks above are
    // EXPECTs, which let a failing run still get here.
    Making = false;
}

#ifndef _WIN32
// The largest image whose sizes the header holds (4 GiB) cannot be had in a process
// limited to 1 GiB of address space.
void MakeWithoutMemory()
{
    const SharedWav before = MadeImage(Kind::Steady, 440, 0.1, 0.4);
    SharedWav image = before;
    // Sets the hard limit as well as the soft one, which an ordinary process cannot raise again,
    // so this may only run in a child process.
    const rlimit limit{1u << 30, 1u << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
    const int result = MakeSinWav(440, 2147483629.0 / 44100, 0.4, image);
    const bool unchanged = image == before && !Making;
    // The small make comes last because it replaces image; its success shows that the failed one
    // left nothing blocking. Exit code 2 above tells a limit that could not be set from a failed
    // check.
    std::exit(result == ENOMEM && unchanged && MakeSinWav(440, 0.1, 0.4, image) == 0 ? 0 : 1);
}

TEST(ToneImageDeathTest, NoMemoryLeavesTheImageAloneAndMakesAgain)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // The child process takes the limit and the exit, leaving the test program itself untouched.
    EXPECT_EXIT(MakeWithoutMemory(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
