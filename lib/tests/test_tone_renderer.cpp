// SPDX-License-Identifier: MIT
// The renderer under a device that queues samples ahead and rewrites those not yet
// played: a change waits for the device, takes effect at the earliest time the device
// still can, and the samples from there on are given again.
#include <gtest/gtest.h>

#include <vector>

#include "tones/tone_image.h"
#include "sound/tone_renderer.h"
#include "tones/tone_samples.h"

namespace {

constexpr double A = 440, Vol = 0.4;

ToneRequest LoopOf(double Freq)
{
    EXPECT_EQ(MakeSinWav(Freq, FitLength(1.0, Freq), Vol), 0);
    return {WavImage, true, Freq, Vol};
}

TEST(ToneRenderer, AChangeIsPlacedWhereTheDeviceCanStillRewriteAndGivenAgainFromThere)
{
    ToneRenderer renderer;
    renderer.Play(LoopOf(A));
    std::vector<int16_t> queued;
    int wakes = 0;
    renderer.SetRewriting([&] { ++wakes; });
    ASSERT_EQ(renderer.RenderRewriting(0, 0, 4410, queued), 0);  // the device queues 100 ms
    EXPECT_EQ(wakes, 0);

    renderer.Stop();
    EXPECT_EQ(wakes, 1) << "the device is told at once";
    EXPECT_TRUE(renderer.Sounding()) << "until the device has placed the stop";

    std::vector<int16_t> again;
    const int64_t earliest = 1000;  // the device has played up to about here
    ASSERT_EQ(renderer.RenderRewriting(4410, earliest, 441, again), earliest) << "from the change on";
    ASSERT_EQ(again.size(), 4410u - 1000 + 441);
    for (int64_t k = 0; k < FadeSamples; ++k) {
        EXPECT_LE(std::abs(again[k]), std::abs(queued[1000 + k])) << "fading at " << k;
    }
    for (size_t k = FadeSamples; k < again.size(); ++k) ASSERT_EQ(again[k], 0) << "silent at " << k;
    EXPECT_FALSE(renderer.Sounding());

    // A change that the device can no longer place earlier takes effect where it is.
    renderer.Play(LoopOf(A));
    EXPECT_EQ(wakes, 2);
    ASSERT_EQ(renderer.RenderRewriting(4851, 1 << 20, 441, again), 4851);
    EXPECT_EQ(again[0], 0) << "fading in from silence";
    EXPECT_EQ(again.size(), 441u);
}

}  // namespace
