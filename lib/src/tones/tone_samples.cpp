// SPDX-License-Identifier: MIT
#include "tones/tone_samples.h"
#include "tones/tone_image.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#ifdef __MINGW32__
#include <quadmath.h>
#endif

namespace {

// pi rounded to the 64-bit significand of the extended format.
constexpr long double Pi = 3.14159265358979323846264338327950288L;

long double Phase(int64_t i, double Freq)
{
    return static_cast<long double>(i) * Freq * 2 * Pi / SampleRate;
}

// sin x, within an ulp of the extended format. MinGW's sinl is the processor's fsin,
// which reduces x by a 66-bit pi and so errs by about |x| x 1e-21 (thousands of ulps a
// few seconds into a tone): there the sine is taken in quadruple precision, reduced
// exactly, and rounded once, which gives what glibc's sinl gives but for a last bit
// in a few cases.
long double Sine(long double x)
{
#ifdef __MINGW32__
    return static_cast<long double>(sinq(static_cast<__float128>(x)));
#else
    return sinl(x);
#endif
}

int16_t RoundToSample(long double v)
{
    // Clamping before rounding gives the same result as rounding then saturating,
    // and keeps huge values away from llrintl's range.
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<int16_t>(llrintl(v));
}

// Sample i of a tone of n samples, computed exactly.
using ExactSample = int16_t (*)(int64_t i, int32_t n, double Freq, double Vol);

int16_t ExactSteady(int64_t i, int32_t, double Freq, double Vol)
{
    return SteadySample(i, Freq, Vol);
}

int16_t ExactDecaying(int64_t i, int32_t n, double Freq, double Vol)
{
    return DecayingSample(static_cast<int32_t>(i), n, Freq, Vol);
}

// The samples to fill: first to first+count-1 of a tone of n samples, in native byte
// order at out (which need not be aligned).
struct FillRange {
    void *out;
    int64_t first;
    int32_t count;
    int32_t n;
};

void FillExact(FillRange r, double Freq, double Vol, ExactSample sample)
{
    for (int32_t j = 0; j < r.count; ++j) {
        const int16_t value = sample(r.first + j, r.n, Freq, Vol);
        std::memcpy(static_cast<uint8_t *>(r.out) + 2 * static_cast<size_t>(j), &value, 2);
    }
}

#if LDBL_MANT_DIG == 64 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUELMO_FAST_TONES 1

// The fast way. Each sample's scaled value v is computed in double precision, and
// rounded; where v lies so near a rounding boundary (a half integer) that the exact
// extended value might round the other way, the sample is made by the exact path.
//
// How far v can be from the reference value, with a the largest |32767 x Vol| of a
// steady tone or |32767 x Vol^3| of a decaying one, u = 2^-53 and n samples:
// - Phase of sample i is i x Step modulo 2^64 in units of 2^-64 cycle; Step is
//   Freq/44100 to within 2 units, so the phase is off by < 2i units < i x 2^-60 rad.
//   Folding it onto [-pi/2, pi/2] is exact; dropping 11 low bits and scaling to
//   radians adds < 2^-49 rad.
// - The sine is its Taylor polynomial to x^21: on |x| <= pi/2 the next term is below
//   2^-59. Horner's rule over terms whose magnitudes sum to sinh(x)/x < 1.5 with 21
//   roundings, then times x, errs by < 50u < 2^-47. So the fast sine is within
//   2^-46 + i x 2^-60 of the sine of the true phase.
// - The reference phase takes four roundings of 2^-64 and pi's own, so it is within
//   theta x 2^-61 of the true phase theta; sinl adds at most 1 ulp < 2^-62.
// - Amplitude and product roundings, both ways, add < 3u relative. The decaying
//   envelope c and the reference's e and c, each a handful of roundings of
//   ((1 - i/n) x Vol)^3 (the reference's 1 - i/n within 2^-64 absolute), agree to
//   within 16u x |Vol|^3.
// Altogether |v - v_ref| < a x (2^-45 + n x 2^-60 + thetaMax x 2^-61). Samples whose v
// lies within twice that, plus 2^-40, of a boundary go the exact way. Saturating after
// rounding gives what clamping before it does, as the 16-bit limits are integers.
constexpr int32_t BlockSize = 1024;

struct FastTone {
    int32_t n;         // a decaying tone's length
    uint64_t step;     // cycles per sample, in units of 2^-64 cycle
    double amplitude;  // 32767 x Vol for a steady tone, Vol for a decaying one
    double invN;       // 1/n
    double edge;       // values farther than this from the nearest integer are unsafe
};

// The sine's Taylor coefficients 1/1!, -1/3!, 1/5!, ..., 1/21!, each rounded once
// (the factorials are exact doubles).
constexpr double SineTerms[] = {
    1, -1 / 6.0, 1 / 120.0, -1 / 5040.0, 1 / 362880.0, -1 / 39916800.0, 1 / 6227020800.0,
    -1 / 1307674368000.0, 1 / 355687428096000.0, -1 / 121645100408832000.0,
    1 / 51090942171709440000.0,
};

// Freq/44100 cycles modulo 1, in units of 2^-64 cycle, within 1.5 units: the quotient
// of the exact remainder errs by half a unit, the truncation by less than one.
uint64_t Step(double Freq)
{
    const long double cycles = std::fmod(std::fabs(Freq), double{SampleRate}) / static_cast<long double>(SampleRate);
    const auto step = static_cast<uint64_t>(std::ldexp(cycles, 64));
    return Freq < 0 ? 0 - step : step;
}

// The sine of phase (units of 2^-64 cycle).
inline __attribute__((always_inline)) double SinCycle(uint64_t phase)
{
    // sin(pi - x) = sin x takes the phase onto [-1/4, 1/4] cycle: mirrored are the
    // phases within a quarter cycle of the half.
    constexpr uint64_t Quarter = uint64_t{1} << 62, Half = uint64_t{1} << 63;
    const uint64_t folded = (phase + Quarter) & Half ? Half - phase : phase;
    // Shifted up by a quarter cycle, then counted in units of 2^-53 cycle: steps lies in
    // [0, 2^52], so 2^52 + steps is an exact double whose bits are those of 2^52 plus steps.
    const uint64_t steps = (folded + Quarter) >> 11;
    const uint64_t biased = steps + 0x4330000000000000;
    double shifted;
    std::memcpy(&shifted, &biased, sizeof shifted);
    const double x = (shifted - 0x1.8p52) * 0x1.921fb54442d18p-51;  // 2 pi x 2^-53
    const double y = x * x;
    // sin x = x - x^3/3! + x^5/5! - ... + x^21/21!, by Horner's rule in y = x^2.
    double p = 0;
#pragma GCC unroll 11
    for (int k = 10; k >= 0; --k) p = p * y + SineTerms[k];
    return p * x;
}

struct FastBlock {
    int16_t samples[BlockSize];
    uint8_t unsafe[BlockSize];  // 1 where the sample must be made the exact way
};

// Samples first to first+BlockSize-1 into block; returns whether any is unsafe. A
// decaying tone's block may run past its end, where the envelope grows without bound:
// such values are clamped like any other before they become integers.
template <bool Decaying>
inline __attribute__((always_inline)) bool MakeBlock(FastBlock &block, int64_t first, FastTone t)
{
    int any = 0;
    uint64_t phase = static_cast<uint64_t>(first) * t.step;
    for (int32_t j = 0; j < BlockSize; ++j) {
        double amplitude = t.amplitude;
        if (Decaying) {
            const double e = static_cast<double>(t.n - first - j) * t.invN * t.amplitude;
            amplitude = 32767 * (e * e * e);
        }
        const double v = SinCycle(phase) * amplitude;
        phase += t.step;
        const double rounded = (v + 0x1.8p52) - 0x1.8p52;  // to nearest, ties to even
        const int unsafe = std::fabs(v - rounded) > t.edge;
        block.unsafe[j] = static_cast<uint8_t>(unsafe);
        any |= unsafe;
        block.samples[j] =
            static_cast<int16_t>(rounded < -32768 ? -32768 : rounded > 32767 ? 32767 : rounded);
    }
    return any != 0;
}

using BlockMaker = bool (*)(FastBlock &block, int64_t first, FastTone t);

template <bool Decaying>
bool PlainBlock(FastBlock &block, int64_t first, FastTone t)
{
    return MakeBlock<Decaying>(block, first, t);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for processors with AVX2 and FMA, chosen at run time by a
// plain processor check (no loader support needed, so it works on ELF and PE alike).
template <bool Decaying>
__attribute__((target("avx2,fma"))) bool WideBlock(FastBlock &block, int64_t first, FastTone t)
{
    return MakeBlock<Decaying>(block, first, t);
}

template <bool Decaying>
BlockMaker ChooseBlockMaker()
{
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide ? WideBlock<Decaying> : PlainBlock<Decaying>;
}
#else
template <bool Decaying>
BlockMaker ChooseBlockMaker()
{
    return PlainBlock<Decaying>;
}
#endif

// The fast way for both tones; false (nothing written) where its error bound is too
// wide to be worth it or cannot be given.
bool FillFast(FillRange r, double Freq, double Vol, bool decaying)
{
    const double a = 32767 * std::fabs(decaying ? Vol * Vol * Vol : Vol);
    if (!std::isfinite(Freq) || !(a <= 0x1p30)) return false;
    const double end = static_cast<double>(r.first) + r.count;  // bounds every index
    const double thetaMax = 6.3 * end * std::fabs(Freq) / SampleRate;
    const double error = a * (0x1p-45 + end * 0x1p-60 + thetaMax * 0x1p-61);
    const double margin = 2 * error + 0x1p-40;
    if (!(margin < 0x1p-8)) return false;

    const FastTone tone{r.n, Step(Freq), decaying ? Vol : 32767 * Vol, decaying ? 1.0 / r.n : 0,
                        0.5 - margin};
    const ExactSample exact = decaying ? ExactDecaying : ExactSteady;
    const BlockMaker make = decaying ? ChooseBlockMaker<true>() : ChooseBlockMaker<false>();
    FastBlock block;
    for (int32_t done = 0; done < r.count; done += BlockSize) {
        const int32_t count = r.count - done < BlockSize ? r.count - done : BlockSize;
        const int64_t first = r.first + done;
        if (make(block, first, tone))
            for (int32_t j = 0; j < count; ++j)
                if (block.unsafe[j]) block.samples[j] = exact(first + j, r.n, Freq, Vol);
        std::memcpy(static_cast<uint8_t *>(r.out) + 2 * static_cast<size_t>(done), block.samples,
                    2 * static_cast<size_t>(count));
    }
    return true;
}
#endif

void Fill(FillRange r, double Freq, double Vol, bool decaying)
{
    if (r.count <= 0) return;
#ifdef QUELMO_FAST_TONES
    if (FillFast(r, Freq, Vol, decaying)) return;
#endif
    FillExact(r, Freq, Vol, decaying ? ExactDecaying : ExactSteady);
}

// An image's samples are little-endian whatever the host's order.
void FillImage(uint8_t *out, int32_t n, double Freq, double Vol, bool decaying)
{
    Fill({out, 0, n, n}, Freq, Vol, decaying);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int32_t i = 0; i < n; ++i) std::swap(out[2 * i], out[2 * i + 1]);
#endif
}

}  // namespace

int16_t SteadySample(int64_t i, double Freq, double Vol)
{
    return RoundToSample(Sine(Phase(i, Freq)) * (32767 * static_cast<long double>(Vol)));
}

int16_t DecayingSample(int32_t i, int32_t n, double Freq, double Vol)
{
    const double e = static_cast<double>((1 - static_cast<long double>(i) / n) * Vol);
    const double c = static_cast<double>(static_cast<long double>(e) * e * e);
    return RoundToSample(Sine(Phase(i, Freq)) * (32767 * static_cast<long double>(c)));
}

void FillSteady(uint8_t *out, int32_t n, double Freq, double Vol)
{
    FillImage(out, n, Freq, Vol, false);
}

void FillDecaying(uint8_t *out, int32_t n, double Freq, double Vol)
{
    FillImage(out, n, Freq, Vol, true);
}

void SteadySamplesFrom(int16_t *out, int64_t first, int32_t count, double Freq, double Vol)
{
    Fill({out, first, count, 0}, Freq, Vol, false);
}
