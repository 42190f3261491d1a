// SPDX-License-Identifier: MIT
// The player's keeping of its output, over a stand-in output: it pauses once nothing
// sounds, keeps it open while idle, gets a lost output back while a tone is meant to
// sound, never keeps its caller waiting on an output that is slow to open, and closes it
// when the player goes. Each test makes a player of its own; the process's own player,
// the one the exports use, hands its failures to their callers and is made anew in a
// forked child.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/failure.h"
#include "fake_audio_device.h"
#include "quelmo_wav.h"
#include "sound/sound_player.h"
#include "sound/tone_renderer.h"
#include "made_tones.h"
#include "test_files.h"

namespace {

bool FadedOutThenSilent(const std::vector<int16_t> &after)
{
    // The base() of the reverse iterator lies just past the last nonzero sample: if that is sample
    // 99, the distance from begin() is 100. With only zeros it equals begin(), and the distance 0
    // passes. The extra 441 samples, 10 ms at 44100 Hz, allow for those pulled between the
    // caller's count and the stop taking effect.
    const auto lastSound = std::find_if(after.rbegin(), after.rend(), [](int16_t s) { return s != 0; });
    return after.end() - lastSound.base() >= 0 && lastSound.base() - after.begin() <= FadeSamples + 441;
}

// A player of the test's own, over a stand-in output.
class Keeper : public testing::Test {
protected:
    const std::shared_ptr<FakeOutput> record_ = std::make_shared<FakeOutput>();
    FakeOutput &output_ = *record_;
    std::optional<SoundPlayer> player_{std::in_place, FakeOpener(record_)};
};

TEST_F(Keeper, PausesOnceAStopHasFadedOut)
{
    ASSERT_EQ(player_->Play(LoopOf(440)), 0);
    ASSERT_TRUE(Eventually([&] { return output_.Pulled() > 4410; })) << "sounds";
    const size_t atStop = output_.Pulled();
    player_->Stop();
    EXPECT_TRUE(Eventually([&] { return !output_.running; })) << "paused after the fade";
    EXPECT_TRUE(FadedOutThenSilent(output_.PulledFrom(atStop))) << "a fade of at most 10 ms, then silence";
}

TEST_F(Keeper, PausesOnceAOncePlayHasEnded)
{
    ASSERT_EQ(player_->Play(OnceOf(440, 0.2, 0.8)), 0);
    EXPECT_TRUE(Eventually([&] { return output_.running.load(); })) << "sounds";
    EXPECT_TRUE(Eventually([&] { return !output_.running; })) << "paused after the tone's end";
    EXPECT_GE(output_.Pulled(), 8820u) << "the whole tone was pulled";
}

TEST_F(Keeper, KeepsTheOutputOpenButPausedWhileIdleAndUsesItForTheNextPlay)
{
    ASSERT_EQ(player_->Play(LoopOf(440)), 0);
    player_->Stop();
    ASSERT_TRUE(Eventually([&] { return !output_.running; })) << "paused after the fade";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(output_.open && !output_.running) << "open but paused after seconds of silence";
    ASSERT_EQ(player_->Play(LoopOf(466)), 0);
    EXPECT_TRUE(output_.opens == 1 && output_.running) << "sounds through the same output";
    player_->Stop();
    ASSERT_TRUE(Eventually([&] { return !output_.running; })) << "paused again";
    output_.lost = true;  // the sound server went away while nothing sounded
    ASSERT_EQ(player_->Play(LoopOf(494)), 0) << "a play after the loss";
    EXPECT_TRUE(output_.opens == 2 && output_.running) << "sounds through a new output";
}

TEST_F(Keeper, GetsALostOutputBackWhileAToneIsMeantToSound)
{
    ASSERT_EQ(player_->Play(LoopOf(440)), 0);
    ASSERT_TRUE(Eventually([&] { return output_.Pulled() > 4410; })) << "sounds";
    output_.available = false;
    output_.lost = true;  // the sound server went away
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int opensWhileGone = output_.opens;
    output_.available = true;  // and came back
    EXPECT_TRUE(Eventually([&] { return output_.opens == opensWhileGone + 1 && output_.running; },
                           std::chrono::seconds(2)))
        << "a new output sounds the tone within 2 s, with no call";
    const size_t atReturn = output_.Pulled();
    ASSERT_TRUE(Eventually([&] { return output_.Pulled() > atReturn + 4410; })) << "and keeps sounding";
    const auto after = output_.PulledFrom(atReturn);
    EXPECT_LT(std::count(after.begin(), after.end(), int16_t{0}), 100) << "the tone, not silence";
}

TEST_F(Keeper, AnOutputSlowToOpenDoesNotHoldUpTheCaller)
{
    output_.openDelayMs = 2000;  // a sound server that hangs for two seconds
    EXPECT_EQ(player_->Play(LoopOf(440)), ETIMEDOUT) << "the play gives up";
    EXPECT_EQ(output_.opens, 0) << "before the output opened";
    ASSERT_TRUE(Eventually([&] { return output_.open.load(); })) << "the open finishes in the background";
    EXPECT_FALSE(output_.running) << "and sounds nothing of the failed play";
    EXPECT_EQ(player_->Play(LoopOf(440)), 0) << "the next play";
    EXPECT_TRUE(output_.opens == 1 && output_.running) << "uses it";
}

TEST_F(Keeper, WithoutAnOutputAPlayFailsAndTheNextTriesAgain)
{
    output_.available = false;
    EXPECT_EQ(player_->Play(LoopOf(440)), ENODEV);
    output_.available = true;
    EXPECT_EQ(player_->Play(LoopOf(440)), 0) << "the next play finds the output";
}

TEST_F(Keeper, AGonePlayerHasClosedItsOutputAndAnotherOpensItsOwn)
{
    ASSERT_EQ(player_->Play(LoopOf(440)), 0);
    ASSERT_TRUE(Eventually([&] { return output_.Pulled() > 4410; })) << "sounds";
    player_.reset();
    EXPECT_TRUE(Eventually([&] { return !output_.open; })) << "closed, sounding or not";
    const size_t atEnd = output_.Pulled();

    player_.emplace(FakeOpener(record_));
    ASSERT_EQ(player_->Play(LoopOf(466)), 0);
    EXPECT_TRUE(Eventually([&] { return output_.Pulled() > atEnd + 4410; })) << "the next player sounds";
    EXPECT_EQ(output_.opens, 2) << "through an output of its own";
}

// The process's own player, through the exports.
class ProcessPlayer : public testing::Test {
protected:
    void TearDown() override
    {
        ProcessOutput->available = true;
        ProcessOutput->openDelayMs = 0;
        EXPECT_NE(PlaySinWav(0, 0, 0), 0);
    }

    FakeOutput &output_ = *ProcessOutput;
};

TEST_F(ProcessPlayer, ItsFailuresReachTheExportsCallers)
{
    output_.available = false;
    for (const auto play : {PlaySinWav, PlayAttSinWav}) {
        SetFailureCause(0);
        EXPECT_EQ(play(440, 1.0, 0.4), 0);
        EXPECT_EQ(FailureCause(), ENODEV);
    }
    output_.available = true;
    output_.openDelayMs = 2000;
    SetFailureCause(0);
    EXPECT_EQ(PlaySinWav(440, 1.0, 0.4), 0);
    EXPECT_EQ(FailureCause(), ETIMEDOUT);
    ASSERT_TRUE(Eventually([&] { return output_.open.load(); })) << "the open finishes in the background";
    EXPECT_EQ(PlaySinWav(440, 1.0, 0.4), 1);
}

#ifndef _WIN32
// In a child forked while a tone plays: a play of its own sounds through an output of
// its own (the parent's keeper and output are not in the child).
int PlayInForkedChild()
{
    const size_t before = ProcessOutput->Pulled();
    SetFailureCause(0);
    bool ok = Check(PlaySinWav(466, 1.0, 0.4) == 1, "the child's play sounds");
    ok &= Check(FailureCause() != ETIMEDOUT, "and does not time out");
    ok &= Check(Eventually([&] { return ProcessOutput->Pulled() > before + 4410; }), "its output pulls the tone");
    ok &= Check(PlaySinWav(0, 0, 0) != 0, "the child's stop");
    return ok ? 0 : 1;
}

TEST_F(ProcessPlayer, AChildForkedWhileAToneSoundsGetsAPlayerOfItsOwn)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no thread in a child forked from a threaded parent";
#elif defined(__SANITIZE_ADDRESS__)
    // Its allocator's locks are not taken across fork: a child may hang in malloc itself.
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a forked child";
#endif
    ASSERT_EQ(PlaySinWav(440, 1.0, 0.4), 1);
    ASSERT_TRUE(Eventually([&] { return output_.Pulled() > 4410; })) << "sounds";
    // Children forked at once from three threads, while the player's own threads run.
    std::vector<std::thread> forkers;
    std::atomic<int> children{0};
    for (int k = 0; k < 3; ++k)
        forkers.emplace_back([&] {
            const pid_t child = fork();
            if (child == 0) _exit(PlayInForkedChild());
            int status = 0;
            if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                ++children;
        });
    for (std::thread &forker : forkers) forker.join();
    EXPECT_EQ(children, 3) << "every child sounded its own tone";
    const size_t atEnd = output_.Pulled();
    EXPECT_TRUE(Eventually([&] { return output_.Pulled() > atEnd + 4410; })) << "and the parent's tone plays on";
}
#endif

}  // namespace
