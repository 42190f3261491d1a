// SPDX-License-Identifier: MIT
#include "sound/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tones/tone_samples.h"

namespace {

constexpr int64_t Never = std::numeric_limits<int64_t>::max();
// Samples worked out at a time.
constexpr size_t ChunkSize = 256;
// How far into a new looping tone its start may be moved to meet the old tone's phase.
constexpr int64_t AlignmentSpan = 8192;
// How long an ended sound is kept, for a rewrite of samples already given.
constexpr int64_t RewriteSpan = SampleRate;

// The gain x samples into a ramp of N samples: half a cosine from 0 to 1. A fade-out's
// gain is 1 minus a fade-in's, so a crossfade's two gains always add up to 1. Made
// before any device renders (a static of this file's).
template <int64_t N>
std::array<double, N> MakeRamp()
{
    std::array<double, N> gains{};
    const double pi = std::acos(-1.0);
    for (int64_t x = 0; x < N; ++x) gains[x] = 0.5 - 0.5 * std::cos(pi * (static_cast<double>(x) + 0.5) / N);
    return gains;
}
const std::array<double, FadeSamples> FadeIn = MakeRamp<FadeSamples>();
const std::array<double, OnsetSamples> Onset = MakeRamp<OnsetSamples>();

// Where sample k of a steady tone of Freq lies in its cycle, in cycles from 0 to 1.
long double CyclePhase(int64_t k, double Freq)
{
    const long double cycles = static_cast<long double>(k) * Freq / SampleRate;
    return cycles - std::floor(cycles);
}

// The same, counted in steps of 2^-40 of a cycle: fine beyond any hearing, and coarse
// enough that points the arithmetic's last bits alone set apart count as one.
constexpr int64_t CycleSteps = int64_t{1} << 40;
int64_t CyclePoint(int64_t k, double Freq)
{
    return std::llround(CyclePhase(k, Freq) * CycleSteps) % CycleSteps;
}

// How far apart two points of a cycle are, the shorter way round.
int64_t CycleDistance(int64_t a, int64_t b)
{
    const int64_t distance = ((a - b) % CycleSteps + CycleSteps) % CycleSteps;
    return std::min(distance, CycleSteps - distance);
}

int16_t ImageSample(const WavBuffer &image, int64_t k)
{
    const uint8_t *at = image.data() + WavHeaderSize + 2 * k;
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

}  // namespace

ToneRenderer::Sound ToneRenderer::StopMark, ToneRenderer::WithdrawMark;

ToneRenderer::~ToneRenderer()
{
    Free(slot_.exchange(nullptr));
    for (size_t k = 0; k < voiceCount_; ++k) Free(voices_[k].sound);
    Collect();
}

bool ToneRenderer::Voice::Ended(int64_t time) const
{
    if (fadeOutAt != Never && time >= fadeOutAt + FadeSamples) return true;
    return !sound->request.loop && firstIndex + (time - start) >= sound->imageSamples;
}

// --- The callers' side ---

ToneRenderer::Sound *ToneRenderer::MakeSound(ToneRequest request)
{
    auto sound = std::make_unique<Sound>();
    sound->imageSamples = static_cast<int32_t>((request.image->size() - WavHeaderSize) / 2);
    if (request.loop) {
        // Each start's point of the cycle half way through a crossfade, sorted, so that
        // the device finds the start that meets the old tone there by a binary search.
        std::vector<std::pair<int64_t, uint16_t>> phases(AlignmentSpan);
        for (int64_t k = 0; k < AlignmentSpan; ++k)
            phases[k] = {CyclePoint(k + FadeSamples / 2, request.Freq), static_cast<uint16_t>(k)};
        std::sort(phases.begin(), phases.end());
        sound->startsByPhase.reserve(AlignmentSpan);
        for (const auto &phase : phases) sound->startsByPhase.push_back(phase.second);
    }
    sound->request = std::move(request);
    return sound.release();
}

void ToneRenderer::Free(Sound *change)
{
    if (change != &StopMark && change != &WithdrawMark) delete change;
}

// Puts the change in the slot and tells the device; returns a change the device had
// not taken yet, which was never heard and goes. Under callers_.
ToneRenderer::Sound *ToneRenderer::Hand(Sound *change)
{
    Sound *overtaken = slot_.exchange(change, std::memory_order_acq_rel);
    if (wake_) wake_(wakeContext_);
    return overtaken;
}

// Takes the sounds the device has done with out of the ring. Under callers_.
size_t ToneRenderer::TakeRetired(Retired &done)
{
    const size_t tail = retiredTail_.load(std::memory_order_relaxed);
    const size_t head = retiredHead_.load(std::memory_order_acquire);
    size_t count = 0;
    for (size_t k = tail; k != head; ++k) done[count++] = retired_[k % RetiredCapacity];
    retiredTail_.store(head, std::memory_order_release);
    return count;
}

// Frees them, out of the lock: an image may be large.
void ToneRenderer::FreeAll(const Retired &done, size_t count)
{
    for (size_t k = 0; k < count; ++k) Free(done[k]);
}

uint64_t ToneRenderer::Play(ToneRequest request)
{
    Sound *sound = MakeSound(std::move(request));
    Retired done;
    size_t count = 0;
    uint64_t play = 0;
    {
        const std::lock_guard<std::mutex> hold(callers_);
        count = TakeRetired(done);  // before the hand-over, which keeps the ring from filling
        play = lastChange_ = ++plays_;
        done[count++] = Hand(sound);
    }
    FreeAll(done, count);
    return play;
}

void ToneRenderer::Stop()
{
    Sound *overtaken = nullptr;
    {
        const std::lock_guard<std::mutex> hold(callers_);
        lastChange_ = 0;
        overtaken = Hand(&StopMark);
    }
    Free(overtaken);
}

void ToneRenderer::Withdraw(uint64_t play)
{
    Sound *overtaken = nullptr;
    {
        const std::lock_guard<std::mutex> hold(callers_);
        if (play != lastChange_) return;
        lastChange_ = 0;
        overtaken = Hand(&WithdrawMark);
    }
    Free(overtaken);
}

void ToneRenderer::Collect()
{
    Retired done;
    size_t count = 0;
    {
        const std::lock_guard<std::mutex> hold(callers_);
        count = TakeRetired(done);
    }
    FreeAll(done, count);
}

void ToneRenderer::SetWake(void (*wake)(void *context), void *context)
{
    const std::lock_guard<std::mutex> hold(callers_);
    wake_ = wake;
    wakeContext_ = context;
}

bool ToneRenderer::Sounding() const
{
    const Sound *waiting = slot_.load(std::memory_order_acquire);
    if (waiting == &WithdrawMark) return false;
    const bool play = waiting && waiting != &StopMark;  // a stop waiting sounds only what did
    return play || sounding_.load(std::memory_order_acquire);
}

int64_t ToneRenderer::Now() const
{
    return now_.load(std::memory_order_acquire);
}

// --- The device's side ---

// The index of the new tone's sample to start from, so that half way through the fade
// both tones are at the same point of their cycles and the crossfade never cancels out:
// of the starts whose point is nearest the old tone's, the earliest.
int64_t ToneRenderer::AlignedStart(const Voice &old, const Sound &sound, int64_t now)
{
    const int64_t middle = now + FadeSamples / 2;
    const int64_t target = CyclePoint(old.firstIndex + (middle - old.start), old.sound->request.Freq);
    const double Freq = sound.request.Freq;
    const std::vector<uint16_t> &starts = sound.startsByPhase;
    const auto pointOf = [&](uint16_t k) { return CyclePoint(k + FadeSamples / 2, Freq); };
    // The first start from which the points are at point or past it.
    const auto firstAt = [&](int64_t point) {
        return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), point,
                                                    [&](uint16_t k, int64_t value) { return pointOf(k) < value; }) -
                                   starts.begin());
    };
    // The nearest points on either side of the target, the earliest start of each.
    const size_t above = firstAt(target) % starts.size();
    const uint16_t upper = starts[above];
    const uint16_t lower = starts[firstAt(pointOf(starts[(above + starts.size() - 1) % starts.size()]))];
    const int64_t upperDistance = CycleDistance(pointOf(upper), target);
    const int64_t lowerDistance = CycleDistance(pointOf(lower), target);
    if (upperDistance != lowerDistance) return upperDistance < lowerDistance ? upper : lower;
    return std::min(upper, lower);
}

void ToneRenderer::Retire(Sound *sound)
{
    const size_t head = retiredHead_.load(std::memory_order_relaxed);
    // Never full (see RetiredCapacity); were it so, the sound would be left, not waited for.
    if (head - retiredTail_.load(std::memory_order_acquire) == RetiredCapacity) return;
    retired_[head % RetiredCapacity] = sound;
    retiredHead_.store(head + 1, std::memory_order_release);
}

void ToneRenderer::DropVoices(bool (*drop)(const Voice &, int64_t), int64_t time)
{
    size_t kept = 0;
    for (size_t k = 0; k < voiceCount_; ++k) {
        if (drop(voices_[k], time))
            Retire(voices_[k].sound);
        else
            voices_[kept++] = voices_[k];
    }
    voiceCount_ = kept;
}

void ToneRenderer::TakeChange(int64_t at)
{
    if (Sound *change = slot_.exchange(nullptr, std::memory_order_acq_rel)) Apply(change, at);
}

void ToneRenderer::Apply(Sound *change, int64_t at)
{
    if (change == &WithdrawMark) {
        DropVoices([](const Voice &, int64_t) { return true; }, at);
        return;
    }
    if (change == &StopMark) {
        FadeOutAll(at);
        return;
    }
    Voice voice{change, at, 0, change->request.loop, Never};
    // Sounds that would only have started later were never heard: they go.
    DropVoices([](const Voice &v, int64_t time) { return v.start >= time; }, at);
    if (voice.sound->request.loop) {
        for (size_t k = voiceCount_; k-- > 0;) {
            const Voice &old = voices_[k];
            if (!old.sound->request.loop || old.Ended(at)) continue;
            voice.firstIndex = AlignedStart(old, *voice.sound, at);
            break;
        }
    }
    FadeOutAll(at);
    if (voiceCount_ == MaxVoices) {
        Retire(voices_[0].sound);
        std::move(voices_.begin() + 1, voices_.end(), voices_.begin());
        --voiceCount_;
    }
    voices_[voiceCount_++] = voice;
}

void ToneRenderer::FadeOutAll(int64_t at)
{
    for (size_t k = 0; k < voiceCount_; ++k) voices_[k].fadeOutAt = std::min(voices_[k].fadeOutAt, at);
}

// Adds the voice's samples at times from to from+count-1, under its fades, to mix.
void ToneRenderer::AddVoice(const Voice &voice, int64_t from, size_t count, double *mix)
{
    if (from + static_cast<int64_t>(count) <= voice.start) return;
    // A voice starts within the chunk only after a rewrite moved the time back.
    const size_t silent = static_cast<size_t>(std::max<int64_t>(0, voice.start - from));
    const ToneRequest &sound = voice.sound->request;
    int16_t samples[ChunkSize] = {};
    const int64_t first = voice.firstIndex + (from - voice.start);
    size_t j = silent;
    for (; j < count && first + static_cast<int64_t>(j) < voice.sound->imageSamples; ++j)
        samples[j] = ImageSample(*sound.image, first + j);
    if (j < count && sound.loop)
        SteadySamplesFrom(samples + j, first + j, static_cast<int32_t>(count - j), sound.Freq, sound.Vol);
    else
        std::fill(samples + j, samples + count, int16_t{0});

    for (j = silent; j < count; ++j) {
        const int64_t time = from + static_cast<int64_t>(j);
        double gain = 1;
        if (voice.fadesIn && time - voice.start < FadeSamples) gain = FadeIn[time - voice.start];
        if (!voice.fadesIn && first + static_cast<int64_t>(j) < OnsetSamples) gain = Onset[first + j];
        if (time >= voice.fadeOutAt)
            gain *= time - voice.fadeOutAt < FadeSamples ? 1 - FadeIn[time - voice.fadeOutAt] : 0;
        mix[j] += gain * samples[j];
    }
}

// Renders count samples from time_ on, and drops the sounds that ended more than
// keepEnded samples ago (that long, a rewrite may still reach back to them).
void ToneRenderer::RenderFromNow(int16_t *out, size_t count, int64_t keepEnded)
{
    for (size_t done = 0; done < count;) {
        const size_t chunk = std::min(ChunkSize, count - done);
        double mix[ChunkSize] = {};
        for (size_t k = 0; k < voiceCount_; ++k) AddVoice(voices_[k], time_, chunk, mix);
        for (size_t j = 0; j < chunk; ++j)
            out[done + j] = static_cast<int16_t>(std::lrint(std::clamp(mix[j], -32768.0, 32767.0)));
        done += chunk;
        time_ += static_cast<int64_t>(chunk);
        DropVoices([](const Voice &v, int64_t before) { return v.Ended(before); }, time_ - keepEnded);
    }
    Publish();
}

void ToneRenderer::Publish()
{
    bool sounding = false;
    for (size_t k = 0; k < voiceCount_; ++k) sounding = sounding || !voices_[k].Ended(time_);
    sounding_.store(sounding, std::memory_order_release);
    now_.store(time_, std::memory_order_release);
}

void ToneRenderer::Render(int16_t *out, size_t count)
{
    TakeChange(time_);
    RenderFromNow(out, count, 0);
}

int64_t ToneRenderer::RenderRewriting(int64_t given, int64_t earliest, size_t more, int16_t *out, size_t capacity,
                                      size_t &count)
{
    time_ = std::min(time_, given);  // never past what the device holds
    if (slot_.load(std::memory_order_relaxed)) {
        const int64_t farthest = std::min(time_, std::max(time_ - RewriteSpan, given - static_cast<int64_t>(capacity)));
        time_ = std::clamp(earliest, farthest, time_);
        TakeChange(time_);
    }
    const int64_t from = time_;
    count = std::min(capacity, static_cast<size_t>(given - from) + more);
    RenderFromNow(out, count, RewriteSpan);
    return from;
}
