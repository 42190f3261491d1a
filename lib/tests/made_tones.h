// SPDX-License-Identifier: MIT
// The library's images and sounds, made as the exports make them: to compare a saved
// file with, or to hand to a player or a renderer.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

// The steady tone that SaveSinWav and PlaySinWav make of Freq, Len and Vol: its length fitted.
inline SharedWav SteadyImage(double Freq, double Len, double Vol)
{
    SharedWav image;
    EXPECT_EQ(MakeSinWav(Freq, FitLength(Len, Freq), Vol, image), 0);
    return image ? image : std::make_shared<const WavBuffer>();
}

// The decaying tone that SaveAttSinWav and PlayAttSinWav make: Len as given.
inline SharedWav DecayingImage(double Freq, double Len, double Vol)
{
    SharedWav image;
    EXPECT_EQ(MakeAttSinWav(Freq, Len, Vol, image), 0);
    return image ? image : std::make_shared<const WavBuffer>();
}

// A steady tone of Freq looping at Vol, as PlaySinWav(Freq, 1.0, Vol) asks for it.
inline ToneRequest LoopOf(double Freq, double Vol = 0.4)
{
    return {SteadyImage(Freq, 1.0, Vol), true, Freq, Vol};
}

// A tone decaying over Len, played once, as PlayAttSinWav(Freq, Len, Vol) asks for it.
inline ToneRequest OnceOf(double Freq, double Len, double Vol)
{
    return {DecayingImage(Freq, Len, Vol), false, Freq, Vol};
}
