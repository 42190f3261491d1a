// SPDX-License-Identifier: MIT
// The four exports called from several threads at once, as a program with a worker
// thread or a host with two plug-ins calls them: every save writes the tone it was asked
// for, and no call is turned away because another thread is inside. Built with
// AddressSanitizer and ThreadSanitizer it shows images freed while read and unguarded
// sharing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "disk_output.h"
#include "quelmo_wav.h"
#include "test_files.h"
#include "tones/tone_image.h"
#include "tones/tone_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

// The WAV file of a tone: its header, then its samples.
Bytes WavFile(const std::vector<int16_t> &samples)
{
    const uint32_t data = 2 * static_cast<uint32_t>(samples.size());
    const uint32_t words[] = {0x46464952, 36 + data, 0x45564157, 0x20746D66, 16, 0x00010001,
                              44100, 88200, 0x00100002, 0x61746164, data};
    Bytes file;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(word >> shift));
    for (int16_t sample : samples)
        for (int shift = 0; shift < 16; shift += 8)
            file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> shift));
    return file;
}

// The file a save of the steady tone (fitted) or the decaying one (unfitted) writes.
Bytes Expected(bool steady, double Freq, double Len, double Vol)
{
    const auto n = static_cast<int32_t>(44100 * static_cast<long double>(steady ? FitLength(Len, Freq) : Len));
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < n; ++i)
        samples.push_back(steady ? SteadySample(i, Freq, Vol) : DecayingSample(i, n, Freq, Vol));
    return WavFile(samples);
}

// Plays and saves of its own tones, in turn, until end. Every save is read back at once.
void CallUntil(unsigned thread, const std::string &path, Clock::time_point end, int &saves)
{
    std::mt19937 random(thread);
    for (unsigned call = 0; Clock::now() < end; ++call) {
        const double Freq = 200 + random() % 800 + 0.25 * thread;
        const double Len = 0.01 * (1 + random() % 5);
        const bool steady = call % 4 < 2;
        if (call % 2 == 0) {
            errno = 0;
            const int32_t played = steady ? PlaySinWav(Freq, Len, 0.4) : PlayAttSinWav(Freq, Len, 0.8);
            // The output may not answer in time on a loaded machine; nothing else fails.
            EXPECT_TRUE(played != 0 || errno == ETIMEDOUT) << "errno " << errno;
        } else {
            const double Vol = 0.1 * (1 + random() % 10);
            const auto save = steady ? SaveSinWav : SaveAttSinWav;
            ASSERT_EQ(save(path.c_str(), Freq, Len, Vol), -1) << "errno " << errno;
            ASSERT_EQ(ReadFile(path), Expected(steady, Freq, Len, Vol)) << Freq << " Hz, " << Len << " s";
            ++saves;
        }
        if (call % 25 == 0) PlaySinWav(0.0, 0.0, 0.0);
    }
}

TEST(Threads, FourThreadsPlayAndSaveAtOnce)
{
    UseDiskOutputIntoNowhere();
    const ScratchDir dir;
    const auto end = Clock::now() + std::chrono::seconds(3);
    int saves[4] = {};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(CallUntil, t, dir.Path("tone" + std::to_string(t) + ".wav"), end, std::ref(saves[t]));
    for (auto &thread : threads) thread.join();
    for (int count : saves) EXPECT_GT(count, 0);
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"tone0.wav", "tone1.wav", "tone2.wav", "tone3.wav"}));
}

// A program whose threads save while it forks, as a Python program's pool of processes
// does: each child, forked at whatever moment, saves at once, whatever lock another
// thread held then. A child that hangs is ended by its alarm.
TEST(Threads, ChildForkedWhileThreadsSaveCanSave)
{
#if defined(__SANITIZE_ADDRESS__)
    // Its allocator's locks are not taken across fork: a child hangs in malloc itself.
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a forked child";
#elif defined(__SANITIZE_THREAD__)
    // Nor are ThreadSanitizer's, in GCC 12's runtime (a child hung there once in a hundred),
    // and it checks nothing in a child forked from a threaded parent.
    GTEST_SKIP() << "ThreadSanitizer's allocator may be left locked in a forked child";
#endif
    const ScratchDir dir;
    std::atomic<bool> stop{false};
    std::vector<std::thread> savers;
    for (unsigned t = 0; t < 4; ++t)
        savers.emplace_back([&, t] {
            const std::string path = dir.Path("parent" + std::to_string(t) + ".wav");
            while (!stop) SaveSinWav(path.c_str(), 440 + t, 3.0, 0.4);  // images large enough to be unmapped
        });
    constexpr int Children = 100;
    int hung = 0, failed = 0;
    for (int child = 0; child < Children; ++child) {
        const std::string path = dir.Path("child" + std::to_string(child) + ".wav");
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(10);  // a save takes milliseconds
            _exit(SaveSinWav(path.c_str(), 440, 0.05, 0.4) == -1 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        hung += WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    stop = true;
    for (auto &saver : savers) saver.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    const Bytes tone = Expected(true, 440, 0.05, 0.4);
    for (int child = 0; child < Children; ++child)
        EXPECT_EQ(ReadFile(dir.Path("child" + std::to_string(child) + ".wav")), tone) << child;
}

}  // namespace
