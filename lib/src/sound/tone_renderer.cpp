// SPDX-License-Identifier: MIT
#include "sound/tone_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tones/tone_samples.h"

namespace {

constexpr int64_t Never = std::numeric_limits<int64_t>::max();
// Sounds kept at once: rapid changes overlap their fades, and beyond this many the
// oldest, by then faded, is dropped.
constexpr size_t MaxVoices = 8;
// Samples worked out at a time.
constexpr size_t ChunkSize = 256;
// How far into a new looping tone its start may be moved to meet the old tone's phase.
constexpr int64_t AlignmentSpan = 8192;
// How long an ended sound is kept, for a rewrite of samples already given.
constexpr int64_t RewriteSpan = SampleRate;

// The gain x samples into a ramp of N samples: half a cosine from 0 to 1. A fade-out's
// gain is 1 minus a fade-in's, so a crossfade's two gains always add up to 1.
template <int64_t N>
const std::array<double, N> &Ramp()
{
    static const auto ramp = [] {
        std::array<double, N> gains{};
        const double pi = std::acos(-1.0);
        for (int64_t x = 0; x < N; ++x) gains[x] = 0.5 - 0.5 * std::cos(pi * (static_cast<double>(x) + 0.5) / N);
        return gains;
    }();
    return ramp;
}

// Where sample k of a steady tone of Freq lies in its cycle, in cycles from 0 to 1.
long double CyclePhase(int64_t k, double Freq)
{
    const long double cycles = static_cast<long double>(k) * Freq / SampleRate;
    return cycles - std::floor(cycles);
}

int16_t ImageSample(const WavBuffer &image, int64_t k)
{
    const uint8_t *at = image.data() + WavHeaderSize + 2 * k;
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

}  // namespace

bool ToneRenderer::Voice::Ended(int64_t time) const
{
    if (fadeOutAt != Never && time >= fadeOutAt + FadeSamples) return true;
    return !sound.loop && firstIndex + (time - start) >= imageSamples;
}

// The index of the new tone's sample to start from, so that half way through the fade
// both tones are at the same point of their cycles and the crossfade never cancels out.
int64_t ToneRenderer::AlignedStart(const Voice &old, double Freq, int64_t now)
{
    const int64_t middle = now + FadeSamples / 2;
    const long double target = CyclePhase(old.firstIndex + (middle - old.start), old.sound.Freq);
    const long double step = CyclePhase(1, Freq);
    long double phase = CyclePhase(FadeSamples / 2, Freq);
    int64_t best = 0;
    long double bestDistance = 1;
    for (int64_t k = 0; k < AlignmentSpan && bestDistance > 1e-5L; ++k) {
        long double distance = phase - target;
        distance = std::fabs(distance - std::nearbyint(distance));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
        phase += step;
        if (phase >= 1) phase -= 1;
    }
    return best;
}

void ToneRenderer::Play(ToneRequest request)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    Change(Pending{true, std::move(request)});
}

void ToneRenderer::Stop()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    Change(Pending{false, {}});
}

// A change takes effect at the next sample rendered; for a device that rewrites what it
// holds, it waits for the device, which places it as early as it still can.
void ToneRenderer::Change(Pending change)
{
    if (!changed_) {
        Apply(std::move(change), now_);
        return;
    }
    pending_.push_back(std::move(change));
    changed_();
}

void ToneRenderer::Apply(Pending change, int64_t at)
{
    if (!change.play) {
        FadeOutAll(at);
        return;
    }
    ToneRequest &request = change.request;
    const int32_t samples = static_cast<int32_t>((request.image->size() - WavHeaderSize) / 2);
    Voice voice{std::move(request), samples, at, 0, false, Never};
    voice.fadesIn = voice.sound.loop;
    // Sounds that would only have started later were never heard: they go.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice &v) { return v.start >= at; }),
                  voices_.end());
    if (voice.sound.loop) {
        const auto old = std::find_if(voices_.rbegin(), voices_.rend(), [&](const Voice &v) {
            return v.sound.loop && !v.Ended(at);
        });
        if (old != voices_.rend()) voice.firstIndex = AlignedStart(*old, voice.sound.Freq, at);
    }
    FadeOutAll(at);
    if (voices_.size() + 1 > MaxVoices) voices_.erase(voices_.begin());
    voices_.push_back(std::move(voice));
}

void ToneRenderer::ApplyPending(int64_t at)
{
    for (Pending &change : pending_) Apply(std::move(change), at);
    pending_.clear();
}

void ToneRenderer::SetRewriting(std::function<void()> changed)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    ApplyPending(now_);
    changed_ = std::move(changed);
}

int64_t ToneRenderer::Now() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return now_;
}

int64_t ToneRenderer::RenderRewriting(int64_t given, int64_t earliest, size_t more, std::vector<int16_t> &out)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    now_ = std::min(now_, given);  // never past what the device holds
    if (!pending_.empty()) {
        now_ = std::clamp(earliest, now_ - RewriteSpan, now_);
        ApplyPending(now_);
    }
    const int64_t from = now_;
    out.resize(static_cast<size_t>(given - from) + more);
    RenderLocked(out.data(), out.size());
    return from;
}

void ToneRenderer::Clear()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    voices_.clear();
    pending_.clear();
}

bool ToneRenderer::Sounding() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!pending_.empty()) return true;
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice &v) { return !v.Ended(now_); });
}

void ToneRenderer::FadeOutAll(int64_t at)
{
    for (Voice &voice : voices_) voice.fadeOutAt = std::min(voice.fadeOutAt, at);
}

// Drops the sounds that ended long enough ago that no rewrite reaches back to them.
void ToneRenderer::DropEnded()
{
    const int64_t before = changed_ ? now_ - RewriteSpan : now_;
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice &v) { return v.Ended(before); }),
                  voices_.end());
}

// Adds the voice's samples at times from to from+count-1, under its fades, to mix.
void ToneRenderer::AddVoice(const Voice &voice, int64_t from, size_t count, double *mix)
{
    if (from + static_cast<int64_t>(count) <= voice.start) return;
    // A voice starts within the chunk only after a rewrite moved the time back.
    const size_t silent = static_cast<size_t>(std::max<int64_t>(0, voice.start - from));
    int16_t samples[ChunkSize] = {};
    const int64_t first = voice.firstIndex + (from - voice.start);
    size_t j = silent;
    for (; j < count && first + static_cast<int64_t>(j) < voice.imageSamples; ++j)
        samples[j] = ImageSample(*voice.sound.image, first + j);
    if (j < count && voice.sound.loop)
        SteadySamplesFrom(samples + j, first + j, static_cast<int32_t>(count - j), voice.sound.Freq, voice.sound.Vol);
    else
        std::fill(samples + j, samples + count, int16_t{0});

    const auto &fadeIn = Ramp<FadeSamples>();
    const auto &onset = Ramp<OnsetSamples>();
    for (j = silent; j < count; ++j) {
        const int64_t time = from + static_cast<int64_t>(j);
        double gain = 1;
        if (voice.fadesIn && time - voice.start < FadeSamples) gain = fadeIn[time - voice.start];
        if (!voice.fadesIn && first + static_cast<int64_t>(j) < OnsetSamples) gain = onset[first + j];
        if (time >= voice.fadeOutAt)
            gain *= time - voice.fadeOutAt < FadeSamples ? 1 - fadeIn[time - voice.fadeOutAt] : 0;
        mix[j] += gain * samples[j];
    }
}

void ToneRenderer::Render(int16_t *out, size_t count)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    RenderLocked(out, count);
}

void ToneRenderer::RenderLocked(int16_t *out, size_t count)
{
    for (size_t done = 0; done < count;) {
        const size_t chunk = std::min(ChunkSize, count - done);
        double mix[ChunkSize] = {};
        for (const Voice &voice : voices_) AddVoice(voice, now_, chunk, mix);
        for (size_t j = 0; j < chunk; ++j)
            out[done + j] = static_cast<int16_t>(std::lrint(std::clamp(mix[j], -32768.0, 32767.0)));
        done += chunk;
        now_ += static_cast<int64_t>(chunk);
        DropEnded();
    }
}
