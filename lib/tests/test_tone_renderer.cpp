// SPDX-License-Identifier: MIT
// The renderer between its callers and a device: a change is taken by the device at its
// next turn (for a device that queues samples ahead and rewrites those not yet played,
// at the earliest time it still can, the samples from there on given again); a looping
// tone that replaces another starts where the two meet in phase, as well as a search of
// every start finds; and every sound is freed on the callers' side, never the device's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tones/tone_image.h"
#include "sound/tone_renderer.h"
#include "tones/tone_samples.h"
#include "made_tones.h"

namespace {

constexpr double A = 440, Vol = 0.4;

// A device that queues and rewrites, as the PulseAudio output does.
struct RewritingDevice {
    ToneRenderer &renderer;
    std::vector<int16_t> out = std::vector<int16_t>(SampleRate * 2);
    size_t count = 0;
    int64_t Give(int64_t given, int64_t earliest, size_t more)
    {
        return renderer.RenderRewriting(given, earliest, more, out.data(), out.size(), count);
    }
    std::vector<int16_t> Given() const { return {out.begin(), out.begin() + static_cast<ptrdiff_t>(count)}; }
};

TEST(ToneRenderer, AChangeIsPlacedWhereTheDeviceCanStillRewriteAndGivenAgainFromThere)
{
    ToneRenderer renderer;
    int wakes = 0;
    renderer.SetWake([](void *count) { ++*static_cast<int *>(count); }, &wakes);
    renderer.Play(LoopOf(A));
    EXPECT_EQ(wakes, 1) << "the device is told at once";
    RewritingDevice device{renderer};
    ASSERT_EQ(device.Give(0, 0, 4410), 0);  // the device queues 100 ms
    const std::vector<int16_t> queued = device.Given();
    ASSERT_EQ(queued.size(), 4410u);

    renderer.Stop();
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(renderer.Sounding()) << "until the device has placed the stop";

    const int64_t earliest = 1000;  // the device has played up to about here
    ASSERT_EQ(device.Give(4410, earliest, 441), earliest) << "from the change on";
    const std::vector<int16_t> again = device.Given();
    ASSERT_EQ(again.size(), 4410u - 1000 + 441);
    for (int64_t k = 0; k < FadeSamples; ++k) {
        EXPECT_LE(std::abs(again[k]), std::abs(queued[1000 + k])) << "fading at " << k;
    }
    for (size_t k = FadeSamples; k < again.size(); ++k) ASSERT_EQ(again[k], 0) << "silent at " << k;
    EXPECT_FALSE(renderer.Sounding());
    EXPECT_EQ(renderer.Now(), 4851);

    // A change that the device can no longer place earlier takes effect where it is.
    renderer.Play(LoopOf(A));
    ASSERT_EQ(device.Give(4851, 1 << 20, 441), 4851);
    EXPECT_EQ(device.out[0], 0) << "fading in from silence";
    EXPECT_EQ(device.count, 441u);

    // No more is given than the device has room for.
    std::vector<int16_t> small(100);
    size_t count = 0;
    EXPECT_EQ(renderer.RenderRewriting(5292, 5292, 441, small.data(), small.size(), count), 5292);
    EXPECT_EQ(count, 100u);
}

// Where in its cycle sample k of a steady tone of Freq is.
long double Phase(int64_t k, double Freq)
{
    const long double cycles = static_cast<long double>(k) * Freq / SampleRate;
    return cycles - std::floor(cycles);
}

long double Distance(long double a, long double b)
{
    const long double d = a - b;
    return std::fabs(d - std::nearbyint(d));
}

// The first sample at which the rendered tone is the new tone's sample index k, for k
// from 0 to 8191, found by comparing a stretch past the crossfade with the formula.
int64_t StartFound(const std::vector<int16_t> &rendered, size_t changedAt, double Freq)
{
    const size_t probe = changedAt + FadeSamples;
    for (int64_t k = 0; k < 8192; ++k) {
        bool same = true;
        for (size_t j = 0; j < 64 && same; ++j)
            same = rendered[probe + j] == SteadySample(k + FadeSamples + static_cast<int64_t>(j), Freq, Vol);
        if (same) return k;
    }
    return -1;
}

TEST(ToneRenderer, ANewLoopStartsWhereItMeetsTheOldToneInPhaseHalfWayThroughTheCrossfade)
{
    // Pitches of the program's, a round one whose cycle repeats every 100 samples (441 Hz:
    // many starts meet equally well, and the earliest is taken), and the same pitch again.
    const struct {
        double from, to;
    } cases[] = {{440, 466.1637615180899}, {466.1637615180899, 440}, {440, 441}, {441, 441},
                 {261.6255653005986, 1046.5022612023945}, {3520, 27.5}, {440, 440}};
    for (const auto &change : cases) {
        SCOPED_TRACE(testing::Message() << change.from << " Hz to " << change.to << " Hz");
        ToneRenderer renderer;
        renderer.Play(LoopOf(change.from));
        const size_t changedAt = 12345;  // not a whole number of either's cycles
        std::vector<int16_t> rendered(changedAt + FadeSamples + 64);
        renderer.Render(rendered.data(), changedAt);
        renderer.Play(LoopOf(change.to));
        renderer.Render(rendered.data() + changedAt, rendered.size() - changedAt);

        const int64_t start = StartFound(rendered, changedAt, change.to);
        ASSERT_GE(start, 0) << "the new tone past the crossfade";
        // The old tone's point at mid-fade, against every start's: none is nearer, and
        // none as near is earlier.
        const long double target = Phase(changedAt + FadeSamples / 2, change.from);
        const long double chosen = Distance(Phase(start + FadeSamples / 2, change.to), target);
        // (Points the arithmetic's last bits alone set apart count as one.)
        const long double same = 1e-9;
        for (int64_t k = 0; k < 8192; ++k) {
            const long double distance = Distance(Phase(k + FadeSamples / 2, change.to), target);
            ASSERT_GT(distance, chosen - same) << "start " << k << " meets better than " << start;
            if (k < start) {
                ASSERT_GT(distance, chosen + same) << "start " << k << " meets as well, earlier";
            }
        }
    }
}

TEST(ToneRenderer, EverySoundIsFreedOnTheCallersSideOnceTheDeviceHasDoneWithIt)
{
    ToneRenderer renderer;
    const ToneRequest first = LoopOf(A), overtaken = LoopOf(466), second = LoopOf(494);
    std::vector<int16_t> block(441);

    renderer.Play(first);
    renderer.Render(block.data(), block.size());
    EXPECT_EQ(first.image.use_count(), 2) << "the device sounds it";

    renderer.Play(overtaken);
    renderer.Play(second);  // before the device took the one before
    EXPECT_EQ(overtaken.image.use_count(), 1) << "a change never taken is freed by the caller at once";
    renderer.Render(block.data(), block.size());
    renderer.Render(block.data(), block.size());  // past the crossfade
    EXPECT_EQ(first.image.use_count(), 2) << "done with on the device's side, not freed there";
    renderer.Collect();
    EXPECT_EQ(first.image.use_count(), 1) << "and freed by the next Collect";

    renderer.Stop();
    renderer.Render(block.data(), block.size());
    renderer.Render(block.data(), block.size());
    EXPECT_FALSE(renderer.Sounding());
    renderer.Play(first);  // a play collects too
    EXPECT_EQ(second.image.use_count(), 1);
}

TEST(ToneRenderer, AFailedPlayIsWithdrawnOnlyWhileItIsTheLastChangeAskedFor)
{
    ToneRenderer renderer;
    std::vector<int16_t> block(441);
    renderer.Stop();
    EXPECT_FALSE(renderer.Sounding()) << "a stop of nothing sounds nothing, so no output is opened for it";
    const uint64_t failed = renderer.Play(LoopOf(A));
    renderer.Withdraw(failed);
    EXPECT_FALSE(renderer.Sounding()) << "withdrawn before any device took it";
    renderer.Render(block.data(), block.size());
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int16_t s) { return s == 0; }));

    const uint64_t older = renderer.Play(LoopOf(A));
    renderer.Render(block.data(), block.size());
    renderer.Play(LoopOf(466));
    renderer.Withdraw(older);  // another caller's play came after it: that one sounds on
    EXPECT_TRUE(renderer.Sounding());
    renderer.Render(block.data(), block.size());
    EXPECT_NE(block.back(), 0);
}

}  // namespace
