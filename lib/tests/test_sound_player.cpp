// SPDX-License-Identifier: MIT
// The player's keeping of its output, over a stand-in output: it pauses once nothing
// sounds, keeps it open while idle, gets a lost output back while a tone is meant to sound, and
// never keeps its caller waiting on an output that is slow to open. Each scenario runs
// in a process of its own, with a player of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/failure.h"
#include "fake_audio_device.h"
#include "quelmo_wav.h"
#include "sound/tone_renderer.h"

namespace {

bool Check(bool ok, const char *what)
{
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

[[noreturn]] void Finish(bool ok)
{
    std::exit(ok ? 0 : 1);
}

size_t Pulled()
{
    const std::lock_guard<std::mutex> hold(Output.mutex);
    return Output.pulled.size();
}

// The samples pulled from `from` on.
std::vector<int16_t> PulledFrom(size_t from)
{
    const std::lock_guard<std::mutex> hold(Output.mutex);
    return std::vector<int16_t>(Output.pulled.begin() + static_cast<ptrdiff_t>(from), Output.pulled.end());
}

bool FadedOutThenSilent(const std::vector<int16_t> &after)
{
    const auto lastSound = std::find_if(after.rbegin(), after.rend(), [](int16_t s) { return s != 0; });
    return after.end() - lastSound.base() >= 0 && lastSound.base() - after.begin() <= FadeSamples + 441;
}

void PauseAfterStop()
{
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 1, "play");
    ok &= Check(Eventually([] { return Pulled() > 4410; }), "sounds");
    const size_t atStop = Pulled();
    ok &= Check(PlaySinWav(0, 0, 0) != 0, "stop");
    ok &= Check(Eventually([] { return !Output.running; }), "paused after the fade");
    ok &= Check(FadedOutThenSilent(PulledFrom(atStop)), "a fade of at most 10 ms, then silence");
    Finish(ok);
}

TEST(SoundPlayer, PausesOnceAStopHasFadedOut)
{
    EXPECT_EXIT(PauseAfterStop(), testing::ExitedWithCode(0), "");
}

void PauseAfterOncePlay()
{
    bool ok = Check(PlayAttSinWav(440, 0.2, 0.8) == 1, "play once");
    ok &= Check(Eventually([] { return Output.running.load(); }), "sounds");
    ok &= Check(Eventually([] { return !Output.running; }), "paused after the tone's end");
    ok &= Check(Pulled() >= 8820, "the whole tone was pulled");
    Finish(ok);
}

TEST(SoundPlayer, PausesOnceAOncePlayHasEnded)
{
    EXPECT_EXIT(PauseAfterOncePlay(), testing::ExitedWithCode(0), "");
}

void KeepOpenWhileIdle()
{
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 1, "play");
    ok &= Check(PlaySinWav(0, 0, 0) != 0, "stop");
    ok &= Check(Eventually([] { return !Output.running; }), "paused after the fade");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ok &= Check(Output.open && !Output.running, "open but paused after seconds of silence");
    ok &= Check(PlaySinWav(466, 1.0, 0.4) == 1, "the next play");
    ok &= Check(Output.opens == 1 && Output.running, "sounds through the same output");
    ok &= Check(PlaySinWav(0, 0, 0) != 0 && Eventually([] { return !Output.running; }), "paused again");
    Output.lost = true;  // the sound server went away while nothing sounded
    ok &= Check(PlaySinWav(494, 1.0, 0.4) == 1, "a play after the loss");
    ok &= Check(Output.opens == 2 && Output.running, "sounds through a new output");
    Finish(ok);
}

TEST(SoundPlayer, KeepsTheOutputOpenButPausedWhileIdleAndUsesItForTheNextPlay)
{
    EXPECT_EXIT(KeepOpenWhileIdle(), testing::ExitedWithCode(0), "");
}

void RecoverLostOutput()
{
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 1, "play");
    ok &= Check(Eventually([] { return Pulled() > 4410; }), "sounds");
    Output.available = false;
    Output.lost = true;  // the sound server went away
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int opensWhileGone = Output.opens;
    Output.available = true;  // and came back
    ok &= Check(Eventually([&] { return Output.opens == opensWhileGone + 1 && Output.running; },
                           std::chrono::seconds(2)),
                "a new output sounds the tone within 2 s, with no call");
    const size_t atReturn = Pulled();
    ok &= Check(Eventually([&] { return Pulled() > atReturn + 4410; }), "and keeps sounding");
    const auto after = PulledFrom(atReturn);
    ok &= Check(std::count(after.begin(), after.end(), int16_t{0}) < 100, "the tone, not silence");
    Finish(ok);
}

TEST(SoundPlayer, GetsALostOutputBackWhileAToneIsMeantToSound)
{
    EXPECT_EXIT(RecoverLostOutput(), testing::ExitedWithCode(0), "");
}

void SlowOutput()
{
    Output.openDelayMs = 2000;  // a sound server that hangs for two seconds
    SetFailureCause(0);
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 0 && FailureCause() == ETIMEDOUT, "the play gives up with ETIMEDOUT");
    ok &= Check(Output.opens == 0, "before the output opened");
    ok &= Check(Eventually([] { return Output.open.load(); }), "the open finishes in the background");
    ok &= Check(!Output.running, "and sounds nothing of the failed play");
    ok &= Check(PlaySinWav(440, 1.0, 0.4) == 1, "the next play");
    ok &= Check(Output.opens == 1 && Output.running, "uses it");
    Finish(ok);
}

TEST(SoundPlayer, AnOutputSlowToOpenDoesNotHoldUpTheCaller)
{
    EXPECT_EXIT(SlowOutput(), testing::ExitedWithCode(0), "");
}

void NoOutput()
{
    Output.available = false;
    SetFailureCause(0);
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 0 && FailureCause() == ENODEV, "ENODEV");
    Output.available = true;
    ok &= Check(PlaySinWav(440, 1.0, 0.4) == 1, "the next play finds the output");
    Finish(ok);
}

TEST(SoundPlayer, WithoutAnOutputAPlayFailsAndTheNextTriesAgain)
{
    EXPECT_EXIT(NoOutput(), testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
// In a child forked while a tone plays: a play of its own sounds through an output of
// its own (the parent's keeper and output are not in the child).
int PlayInForkedChild()
{
    const size_t before = Pulled();
    SetFailureCause(0);
    bool ok = Check(PlaySinWav(466, 1.0, 0.4) == 1, "the child's play sounds");
    ok &= Check(FailureCause() != ETIMEDOUT, "and does not time out");
    ok &= Check(Eventually([&] { return Pulled() > before + 4410; }), "its output pulls the tone");
    ok &= Check(PlaySinWav(0, 0, 0) != 0, "the child's stop");
    return ok ? 0 : 1;
}

void ForkWhilePlaying()
{
    bool ok = Check(PlaySinWav(440, 1.0, 0.4) == 1, "play");
    ok &= Check(Eventually([] { return Pulled() > 4410; }), "sounds");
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
    ok &= Check(children == 3, "every child sounded its own tone");
    const size_t atEnd = Pulled();
    ok &= Check(Eventually([&] { return Pulled() > atEnd + 4410; }), "and the parent's tone plays on");
    Finish(ok);
}

TEST(SoundPlayer, AChildForkedWhileAToneSoundsGetsAPlayerOfItsOwn)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no thread in a child forked from a threaded parent";
#elif defined(__SANITIZE_ADDRESS__)
    // Its allocator's locks are not taken across fork: a child may hang in malloc itself.
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a forked child";
#endif
    EXPECT_EXIT(ForkWhilePlaying(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
