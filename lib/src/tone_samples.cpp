#include "tone_samples.h"

#include <cmath>

namespace {

// pi rounded to the 64-bit significand of the extended format.
constexpr long double Pi = 3.14159265358979323846264338327950288L;

long double Phase(int32_t i, double Freq)
{
    return static_cast<long double>(i) * Freq * 2 * Pi / 44100;
}

int16_t RoundToSample(long double v)
{
    // Clamping before rounding gives the same result as rounding then saturating,
    // and keeps huge values away from llrintl's range.
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<int16_t>(llrintl(v));
}

void Store(uint8_t *out, int32_t i, int16_t sample)
{
    const auto bits = static_cast<uint16_t>(sample);
    out[2 * i] = static_cast<uint8_t>(bits & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

int16_t SteadySample(int32_t i, double Freq, double Vol)
{
    return RoundToSample(sinl(Phase(i, Freq)) * (32767 * static_cast<long double>(Vol)));
}

int16_t DecayingSample(int32_t i, int32_t n, double Freq, double Vol)
{
    const double e = static_cast<double>((1 - static_cast<long double>(i) / n) * Vol);
    const double c = static_cast<double>(static_cast<long double>(e) * e * e);
    return RoundToSample(sinl(Phase(i, Freq)) * (32767 * static_cast<long double>(c)));
}

void FillSteady(uint8_t *out, int32_t n, double Freq, double Vol)
{
    for (int32_t i = 0; i < n; ++i) Store(out, i, SteadySample(i, Freq, Vol));
}

void FillDecaying(uint8_t *out, int32_t n, double Freq, double Vol)
{
    for (int32_t i = 0; i < n; ++i) Store(out, i, DecayingSample(i, n, Freq, Vol));
}
