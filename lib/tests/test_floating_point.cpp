// SPDX-License-Identifier: MIT
// The caller's floating-point state does not reach the tones: x87 arithmetic at 53 bits
// (as Windows starts a program's threads), rounding toward zero, denormals flushed and
// x87 exceptions unmasked (as some hosts run) leave a saved image as it is, and the
// caller gets its state back unchanged, its x87 stack as empty as it was.
#include <gtest/gtest.h>

#include "quelmo_wav.h"
#include "test_files.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__SSE__)
#include <xmmintrin.h>

namespace {

struct FloatingPointState {
    unsigned short x87;
    unsigned sse;
    bool operator==(const FloatingPointState &other) const { return x87 == other.x87 && sse == other.sse; }
};

FloatingPointState Current()
{
    FloatingPointState state;
    __asm__ volatile("fnstcw %0" : "=m"(state.x87));
    state.sse = _mm_getcsr() & ~0x3Fu;  // the controls, without the flags raised so far
    return state;
}

void Set(FloatingPointState state)
{
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(state.x87));
    _mm_setcsr(state.sse);
}

TEST(FloatingPoint, CallersStateChangesNoSampleAndIsGivenBack)
{
    const ScratchDir dir;
    const std::string normal = dir.Path("normal.wav"), hostile = dir.Path("hostile.wav");
    const double ASharp = 466.1637615180899, Len = 2.998946111656835;
    ASSERT_EQ(SaveSinWav(normal.c_str(), ASharp, Len, 0.4), -1);
    ASSERT_EQ(SaveAttSinWav(dir.Path("normal-decaying.wav").c_str(), ASharp, 1.0, 0.4), -1);

    // x87: 53-bit precision, toward zero, invalid operation, division by zero and
    // overflow unmasked. SSE: toward zero, flush to zero, denormals are zero.
    const FloatingPointState theirs{0x0E72, 0xFFC0};
    const FloatingPointState own = Current();
    Set(theirs);
    const int32_t steady = SaveSinWav(hostile.c_str(), ASharp, Len, 0.4);
    const int32_t decaying = SaveAttSinWav(dir.Path("hostile-decaying.wav").c_str(), ASharp, 1.0, 0.4);
    const FloatingPointState after = Current();
    Set(own);

    EXPECT_TRUE(after == theirs) << std::hex << after.x87 << " " << after.sse;
    EXPECT_EQ(steady, -1);
    EXPECT_EQ(decaying, -1);
    EXPECT_TRUE(ReadFile(hostile) == ReadFile(normal)) << "steady images differ";
    EXPECT_TRUE(ReadFile(dir.Path("hostile-decaying.wav")) == ReadFile(dir.Path("normal-decaying.wav")))
        << "decaying images differ";
}

// How many of the x87 stack's registers are taken: 0 between calls.
__attribute__((noinline)) int X87RegistersTaken()
{
    unsigned short environment[14];
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
    int taken = 0;
    for (int k = 0; k < 8; ++k) taken += (environment[4] >> (2 * k) & 3) != 3;
    return taken;
}

TEST(FloatingPoint, EveryExportLeavesTheX87StackEmpty)
{
    const ScratchDir dir;
    const std::string saved = dir.Path("tone.wav"), missing = dir.Path("missing/tone.wav");
    const struct {
        const char *name;
        int32_t (*call)(const std::string &saved, const std::string &missing);
    } calls[] = {
        {"steady save", [](const std::string &s, const std::string &) { return SaveSinWav(s.c_str(), 440, 0.1, 0.4); }},
        {"decaying save", [](const std::string &s, const std::string &) { return SaveAttSinWav(s.c_str(), 440, 0.1, 0.4); }},
        {"failed steady save", [](const std::string &, const std::string &m) { return SaveSinWav(m.c_str(), 440, 3.0, 0.4); }},
        {"failed decaying save", [](const std::string &, const std::string &m) { return SaveAttSinWav(m.c_str(), 440, 3.0, 0.4); }},
        {"save of 0 Hz", [](const std::string &s, const std::string &) { return SaveSinWav(s.c_str(), 0.0, 3.0, 0.4); }},
        {"play of 0 Hz", [](const std::string &, const std::string &) { return PlaySinWav(0.0, 3.0, 0.4); }},
        {"decaying play of 0 Hz", [](const std::string &, const std::string &) { return PlayAttSinWav(0.0, 3.0, 0.4); }},
    };
    for (const auto &c : calls) {
        for (int k = 0; k < 10; ++k) c.call(saved, missing);  // one taken a call would fill the stack
        EXPECT_EQ(X87RegistersTaken(), 0) << c.name;
    }
}

}  // namespace
#endif
