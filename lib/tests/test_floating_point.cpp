// SPDX-License-Identifier: MIT
// The caller's floating-point state does not reach the tones: x87 arithmetic at 53 bits
// (as Windows starts a program's threads), rounding toward zero, denormals flushed and
// x87 exceptions unmasked (as some hosts run) leave a saved image as it is, and the
// caller gets its state back unchanged.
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

}  // namespace
#endif
