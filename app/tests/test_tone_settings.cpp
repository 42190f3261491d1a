// SPDX-License-Identifier: MIT
// The tone settings: their steps, range rule, pitch, re-sound length and display texts.
#include <gtest/gtest.h>

#include <vector>

#include "tone_settings.h"

namespace {

// Checks the tone settings by exact results: pitch and length for given numbers, then values and
// display texts after single or repeated steps. Step changes one value and ApplyRange then brings
// it into range, so the texts are read after both. Braced settings give tuning, note, octave and
// volume in that order; the start values are 440, 0, 0 and 0.4.
struct ToneCase {
    int32_t note, oct;
    double tuning, expected;
};

TEST(ToneSettings, ToneIsTheSelectedFrequency)
{
    // A note multiplies the tuning by 2^(1/12) and an octave by 2, so octave -3 at 300 gives 300 /
    // 8 = 37.5. EXPECT_EQ allows no tolerance: a change in rounding alone can fail these.
    const ToneCase cases[] = {
        {0, 0, 440.0, 440.0},
        {1, 0, 440.0, 466.1637615180899},
        {3, 0, 440.0, 523.2511306011972},
        {0, -3, 300.0, 37.5},
        {11, 3, 500.0, 7550.9945014535479},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tone(c.note, c.oct, c.tuning), c.expected) << c.note << " " << c.oct << " " << c.tuning;
}

TEST(ToneSettings, LengthHoldsWholeCyclesNearThreeSeconds)
{
    EXPECT_EQ(Length(440.0), 3.0);
    EXPECT_EQ(Length(466.1637615180899), 2.998946111656835);
    // 111 whole cycles: three times the whole part of 37.5, divided by 37.5, is 2.96, although 112
    // cycles would also fit into three seconds.
    EXPECT_EQ(Length(37.5), 2.96);
}

// Steps one setting repeatedly from the start values, applying the range rule after
// each step as the window does, and returns what the window shows after each.
std::vector<std::string> Shown(Setting which, int direction, int steps, ToneSettings s = {})
{
    std::vector<std::string> shown;
    for (int k = 0; k < steps; ++k) {
        Step(s, which, direction);
        ApplyRange(s);
        shown.push_back(FrequencyText(s) + " " + NoteText(s) + " " + OctaveText(s) + " " +
                        std::to_string(VolumeBarPosition(s)));
    }
    return shown;
}

TEST(ToneSettings, StepsStopOrWrapAtTheirLimits)
{
    using V = std::vector<std::string>;
    // The bar position is cut off, not rounded, hence 59 rather than 60; the fourth step passes
    // 1.0 and is held at 100.
    EXPECT_EQ(Shown(Setting::Vol, +1, 5), (V{"440Hz A +0 59", "440Hz A +0 79", "440Hz A +0 99",
                                             "440Hz A +0 100", "440Hz A +0 100"}));
    EXPECT_EQ(Shown(Setting::Vol, -1, 6, {440.0, 0, 0, 1.0}),
              (V{"440Hz A +0 80", "440Hz A +0 60", "440Hz A +0 40", "440Hz A +0 20", "440Hz A +0 0",
                 "440Hz A +0 0"}));
    // Notes wrap where the other settings stop: -1 becomes 11 (G#) and 12 becomes 0 (A), with the
    // octave left as it was.
    EXPECT_EQ(Shown(Setting::Note, -1, 2), (V{"440Hz G# +0 40", "440Hz G +0 40"}));
    EXPECT_EQ(Shown(Setting::Note, +1, 2, {440.0, 10, 0, 0.4}), (V{"440Hz G# +0 40", "440Hz A +0 40"}));
    EXPECT_EQ(Shown(Setting::Oct, +1, 4), (V{"440Hz A +1 40", "440Hz A +2 40", "440Hz A +3 40", "440Hz A +3 40"}));
    EXPECT_EQ(Shown(Setting::Oct, -1, 4), (V{"440Hz A -1 40", "440Hz A -2 40", "440Hz A -3 40", "440Hz A -3 40"}));
    EXPECT_EQ(Shown(Setting::Tuning, +1, 2, {499.0, 0, 0, 0.4}), (V{"500Hz A +0 40", "500Hz A +0 40"}));
    EXPECT_EQ(Shown(Setting::Tuning, -1, 2, {301.0, 0, 0, 0.4}), (V{"300Hz A +0 40", "300Hz A +0 40"}));
}

TEST(ToneSettings, VolumeStepsInExtendedPrecision)
{
    ToneSettings s;
    Step(s, Setting::Vol, +1);
    // Added as plain doubles, 0.4 and 0.2 give slightly more than 0.6; a wider sum rounds to the
    // double just below it.
    EXPECT_EQ(s.Vol, static_cast<double>(0.4 + 0.2L));
    EXPECT_EQ(VolumeBarPosition(s), 59);  // 0.6 x 100 in extended precision is just under 60
    ToneSettings low{440.0, 0, 0, 1.0};
    // ApplyRange is left out here so that the unclamped remainder can be seen.
    for (int k = 0; k < 5; ++k) Step(low, Setting::Vol, -1);
    EXPECT_GT(low.Vol, 0.0);  // a trace above zero, shown as 0 ...
    Step(low, Setting::Vol, -1);
    ApplyRange(low);
    EXPECT_EQ(low.Vol, 0.0);  // ... and the next step is clamped
}

TEST(ToneSettings, RangeRuleBringsEveryValueBack)
{
    ToneSettings s{1e9, -5, 9, -0.5};
    ApplyRange(s);
    EXPECT_EQ(s.Tuning, 500.0);
    // Wrapping is not modulo 12: -5 goes to 11, not to 7.
    EXPECT_EQ(s.Note, 11);
    EXPECT_EQ(s.Oct, 3);
    EXPECT_EQ(s.Vol, 0.0);
    ToneSettings t{-1.0, 12, -9, 7.0};
    ApplyRange(t);
    EXPECT_EQ(t.Tuning, 300.0);
    EXPECT_EQ(t.Note, 0);
    EXPECT_EQ(t.Oct, -3);
    EXPECT_EQ(t.Vol, 1.0);
}

TEST(ToneSettings, NoteNamesRunUpwardFromA)
{
    const char *names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    for (int32_t note = 0; note < 12; ++note) {
        // A start text that is no note name shows that ToneString really wrote one.
        std::string text = "x";
        ToneString(note, text);
        EXPECT_EQ(text, names[note]);
    }
    std::string kept = "kept";
    ToneString(12, kept);
    ToneString(-1, kept);
    EXPECT_EQ(kept, "kept");
}

TEST(ToneSettings, WindowTextsAfterSteps)
{
    ToneSettings s{441.0, 1, -1, static_cast<double>(0.4 + 0.2L)};
    ApplyRange(s);
    // The text shows the tuning, not the sounding pitch, which for A# an octave down is about
    // 233.6 Hz.
    EXPECT_EQ(FrequencyText(s), "441Hz");
    EXPECT_EQ(NoteText(s), "A#");
    EXPECT_EQ(OctaveText(s), "-1");
    EXPECT_EQ(VolumeBarPosition(s), 59);
    EXPECT_EQ(OctaveText(ToneSettings{}), "+0");
}

}  // namespace
