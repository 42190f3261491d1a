// SPDX-License-Identifier: MIT
// The library's unit: the tone images and the four exports. Each call makes its image in
// a buffer of its own, WavImage, and writes or plays that one; calls share nothing here
// (the player takes them side by side: a failed start withdraws only its own sound, and
// a stop never waits behind a play). A saved image is freed as its save returns, a
// played one once the player has done with it.
#include "quelmo_wav.h"

#include <cerrno>
#include <cmath>
#include <new>
#include <system_error>

#include "platform/failure.h"
#include "files/file_writer.h"
#include "platform/floating_point.h"
#include "sound/sound_player.h"
#include "tones/tone_image.h"
#include "tones/tone_samples.h"

thread_local bool Making = false;

namespace {

// The most samples whose image sizes still fit the header's 32-bit fields.
constexpr int64_t MaxSamples = (0xFFFFFFFFLL - 36) / 2;

void WriteHeader(uint8_t *out, int32_t n)
{
    const uint32_t dataSize = 2 * static_cast<uint32_t>(n);
    const uint32_t words[] = {
        0x46464952,  // "RIFF"
        36 + dataSize,
        0x45564157,  // "WAVE"
        0x20746D66,  // "fmt "
        16,
        0x00010001,  // channels 1, format 1 (PCM)
        SampleRate,
        SampleRate * 2,  // byte rate
        0x00100002,  // bits per sample 16, block align 2
        0x61746164,  // "data"
        dataSize,
    };
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<uint8_t>(word >> shift);
}

using SampleFill = void (*)(uint8_t *out, int32_t n, double Freq, double Vol);

// Why no image can be made of these inputs (EBUSY, EINVAL), or 0 with its sample count in n.
int CountSamples(double Freq, double Len, double Vol, int32_t &n)
{
    if (Making) return EBUSY;
    if (!std::isfinite(Freq) || !std::isfinite(Len) || !std::isfinite(Vol)) return EINVAL;
    const long double count = SampleRate * static_cast<long double>(Len);
    if (!(count > -1) || count >= MaxSamples + 1) return EINVAL;
    n = static_cast<int32_t>(count);  // truncates toward zero
    return 0;
}

// Makes the image into WavImage.
int Make(double Freq, double Len, double Vol, SampleFill fill, SharedWav &WavImage)
{
    int32_t n = 0;
    if (const int refused = CountSamples(Freq, Len, Vol, n)) return refused;

    Making = true;
    try {
        auto image = std::make_shared<WavBuffer>(WavHeaderSize + 2 * static_cast<size_t>(n));
        WriteHeader(image->data(), n);
        fill(image->data() + WavHeaderSize, n, Freq, Vol);
        WavImage = std::move(image);
    } catch (const std::bad_alloc &) {
        Making = false;
        return ENOMEM;
    }
    Making = false;
    return 0;
}

int32_t Fail(int cause)
{
    SetFailureCause(cause);
    return 0;
}

int32_t Stop()
{
    PlayerStop();
    return 1;
}

// A save's result for the stop it was turned into: true, as a save's, has all bits set.
int32_t SaveStop()
{
    return Stop() ? -1 : 0;
}

int32_t Play(SampleFill fill, bool loop, double Freq, double Len, double Vol)
{
    SharedWav WavImage;
    if (const int madeError = Make(Freq, Len, Vol, fill, WavImage)) return Fail(madeError);
    const int playError = PlayerPlay({std::move(WavImage), loop, Freq, Vol});
    return playError ? Fail(playError) : 1;
}

// Makes the image and writes it to FileName, once the inputs have been checked and the
// new file made: a save bound to fail does so before the image, which may be large.
int32_t Save(const char *FileName, SampleFill fill, double Freq, double Len, double Vol)
{
    int32_t n = 0;
    if (!FileName) return Fail(EINVAL);
    if (const int refused = CountSamples(Freq, Len, Vol, n)) return Fail(refused);
    OwnedReplacement file = BeginReplacing(FileName);
    if (!file) return 0;
    SharedWav WavImage;
    if (const int madeError = Make(Freq, Len, Vol, fill, WavImage)) return Fail(madeError);
    return CommitReplacement(std::move(file), WavImage->data(), WavImage->size()) ? -1 : 0;
}

// Runs an export's work, turning whatever the C++ code below throws into a failure
// with its cause: a C function's caller cannot catch an exception.
template <typename Work>
int32_t NothingThrown(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return Fail(ENOMEM);
    } catch (const std::system_error &) {
        return Fail(EAGAIN);  // a thread or lock the system would not give
    } catch (...) {
        return Fail(EIO);
    }
}

}  // namespace

double FitLength(double Len, double Freq)
{
    return static_cast<double>(truncl(Freq) * (static_cast<long double>(Len) / Freq));
}

int MakeSinWav(double Freq, double Len, double Vol, SharedWav &WavImage)
{
    return Make(Freq, Len, Vol, FillSteady, WavImage);
}

int MakeAttSinWav(double Freq, double Len, double Vol, SharedWav &WavImage)
{
    return Make(Freq, Len, Vol, FillDecaying, WavImage);
}

extern "C" {

int32_t QUELMO_WAV_CALL SaveAttSinWav(const char *FileName, double Freq, double Len, double Vol)
{
    const FloatingPointDefaults arithmetic;
    return NothingThrown([&]() -> int32_t {
        if (Freq == 0.0) return SaveStop();
        return Save(FileName, FillDecaying, Freq, Len, Vol);
    });
}

int32_t QUELMO_WAV_CALL PlayAttSinWav(double Freq, double Len, double Vol)
{
    const FloatingPointDefaults arithmetic;
    return NothingThrown([&]() -> int32_t {
        if (Freq == 0.0) return Stop();
        return Play(FillDecaying, false, Freq, Len, Vol);
    });
}

int32_t QUELMO_WAV_CALL SaveSinWav(const char *FileName, double Freq, double Len, double Vol)
{
    const FloatingPointDefaults arithmetic;
    return NothingThrown([&]() -> int32_t {
        if (Freq == 0.0) return SaveStop();
        return Save(FileName, FillSteady, Freq, FitLength(Len, Freq), Vol);
    });
}

int32_t QUELMO_WAV_CALL PlaySinWav(double Freq, double Len, double Vol)
{
    const FloatingPointDefaults arithmetic;
    return NothingThrown([&]() -> int32_t {
        if (Freq == 0.0) return Stop();
        return Play(FillSteady, true, Freq, FitLength(Len, Freq), Vol);
    });
}

}  // extern "C"
