// SPDX-License-Identifier: MIT
// Thousands of plays, switches, saves and stops in quick succession while the device
// callback reads the images without pause; built with AddressSanitizer and
// ThreadSanitizer it shows images freed while read and unguarded sharing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>

#include "quelmo_wav.h"
#include "test_files.h"

namespace {

TEST(Stress, RapidCallsWhileTheDeviceReads)
{
    // The disk driver with no delay runs the callback over and over, into nowhere.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    const ScratchDir dir;
    const std::string path = dir.Path("tone.wav");

    for (int i = 0; i < 6000; ++i) {
        SCOPED_TRACE(i);
        const double Freq = 300 + i % 211;
        const double Len = (i % 7) * 0.002;  // 0 to 12 ms: empty images too
        errno = 0;
        switch (i % 6) {
        case 0:
        case 1:
            // The output may not answer in time on a loaded machine; nothing else fails.
            ASSERT_TRUE(PlaySinWav(Freq, Len, 0.4) != 0 || errno == ETIMEDOUT) << "errno " << errno;
            break;
        case 2:
            ASSERT_TRUE(PlayAttSinWav(Freq, Len, 1.0) != 0 || errno == ETIMEDOUT) << "errno " << errno;
            break;
        case 3:
            ASSERT_EQ(SaveSinWav(path.c_str(), Freq, Len, 0.4), -1);
            break;
        case 4:
            ASSERT_EQ(SaveAttSinWav(path.c_str(), Freq, Len, 0.4), -1);
            break;
        case 5:
            ASSERT_NE(PlaySinWav(0.0, Len, 0.4), 0);
            break;
        }
    }
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"tone.wav"});
}

}  // namespace
