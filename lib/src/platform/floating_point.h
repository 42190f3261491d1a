// SPDX-License-Identifier: MIT
// The floating-point state the tone arithmetic is exact in, whatever the caller's.
#pragma once

#if (defined(__i386__) || defined(__x86_64__)) && defined(__SSE__)
#include <xmmintrin.h>

// For as long as it lives: x87 arithmetic to the full 64-bit significand of the extended
// format, SSE arithmetic without flushing to zero, both rounding to nearest with every
// exception masked; then the caller's state back as it was, flags included. A Windows
// program's threads start at 53-bit x87 precision, and a host program may have changed
// the rounding or unmasked exceptions: either would change the samples or trap.
class FloatingPointDefaults {
public:
    FloatingPointDefaults()
    {
        __asm__ volatile("fnstenv %0" : "=m"(x87_) : : "memory");
        const unsigned short control = 0x037F;
        __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
        sse_ = _mm_getcsr();
        _mm_setcsr(0x1F80);
    }
    // The caller's control word and flags come back, but the stack's top and its
    // registers' tags stay as they are now: the compiler may keep a value on the x87
    // stack across this object's life (the Freq an export compares with 0), and to
    // restore the tags saved before it was pushed would leave a register taken for good.
    ~FloatingPointDefaults()
    {
        _mm_setcsr(sse_);
        Environment now;
        __asm__ volatile("fnstenv %0" : "=m"(now) : : "memory");
        now.control = x87_.control;
        now.status = static_cast<unsigned short>((now.status & ~FlagBits) | (x87_.status & FlagBits));
        __asm__ volatile("fldenv %0" : : "m"(now) : "memory");
    }
    FloatingPointDefaults(const FloatingPointDefaults &) = delete;
    FloatingPointDefaults &operator=(const FloatingPointDefaults &) = delete;

private:
    // The x87 environment: control, status and tag words and the last operation.
    struct Environment {
        unsigned short control, unused1, status, unused2, tag, unused3;
        unsigned char lastOperation[16];
    };
    // Of the status word, the exception flags, the stack fault and the error summary.
    static constexpr unsigned short FlagBits = 0x00FF;
    Environment x87_;
    unsigned sse_;
};
#else
// Elsewhere the platform's defaults are the state the arithmetic needs.
class FloatingPointDefaults {
public:
    FloatingPointDefaults() {}
};
#endif
