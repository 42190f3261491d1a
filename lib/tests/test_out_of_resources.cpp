// SPDX-License-Identifier: MIT
// The exports when the system runs short, as a host calling through ctypes meets it:
// no thread to be had, no memory for one of the C++ code's allocations. Each call fails
// with its cause (EAGAIN, ENOMEM) instead of ending the program with an exception no C
// caller can catch, and leaves no file half made. Linked into this program, thread
// creation and allocation fail on demand.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "quelmo_wav.h"
#include "test_files.h"

namespace {

std::atomic<bool> FailThreads{false};  // pthread_create fails with EAGAIN
thread_local long AllocationsLeft = -1;  // on this thread, allocations granted before one fails; -1: all
thread_local bool AllocationFailed = false;

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument)
{
    if (FailThreads) return EAGAIN;
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}

void *operator new(std::size_t size)
{
    if (AllocationsLeft == 0) {
        AllocationFailed = true;
        throw std::bad_alloc();
    }
    if (AllocationsLeft > 0) --AllocationsLeft;
    if (void *memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// The first play of a process that can start no thread, then one once it can; saves need
// none. Exits 0 if each did as promised.
void PlayWithoutThreads()
{
    const ScratchDir dir;
    WithoutSoundServer(dir);
    FailThreads = true;
    errno = 0;
    const int32_t played = PlaySinWav(440, 1.0, 0.4);
    const int cause = errno;
    const int32_t saved = SaveSinWav(dir.Path("tone.wav").c_str(), 440, 0.1, 0.4);
    FailThreads = false;
    errno = 0;
    const int32_t playedLater = PlaySinWav(440, 1.0, 0.4);
    // The output may not answer in time on a loaded machine.
    const bool laterPlayStarted = playedLater != 0 || errno == ETIMEDOUT;
    std::exit(played == 0 && cause == EAGAIN && saved == -1 && laterPlayStarted ? 0 : 1);
}

TEST(OutOfResources, PlayThatCannotStartItsThreadFailsWithEagain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, with no player yet
    EXPECT_EXIT(PlayWithoutThreads(), testing::ExitedWithCode(0), "");
}

// Calls call with each of its allocations in turn failing, until it runs through with
// none failing. check is given the call's result and errno after each failure.
template <typename Call, typename Check>
void FailEachAllocation(Call call, Check check)
{
    for (long granted = 0;; ++granted) {
        SCOPED_TRACE("allocations granted: " + std::to_string(granted));
        AllocationFailed = false;
        errno = 0;
        AllocationsLeft = granted;
        const int32_t result = call();
        const int cause = errno;
        AllocationsLeft = -1;
        if (!AllocationFailed) return;
        check(result, cause);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(OutOfResources, SaveThatRunsOutOfMemoryAnywhereKeepsTheOldFile)
{
    const ScratchDir dir;
    const std::string path = dir.Path("tone.wav");
    WriteFile(path, "old");
    FailEachAllocation([&] { return SaveSinWav(path.c_str(), 440, 0.1, 0.4); },
                       [&](int32_t saved, int cause) {
                           EXPECT_EQ(saved, 0);
                           EXPECT_EQ(cause, ENOMEM);
                           EXPECT_EQ(ReadFile(path), Bytes({'o', 'l', 'd'}));
                           EXPECT_EQ(dir.Listing(), std::set<std::string>{"tone.wav"});
                       });
    ASSERT_EQ(SaveSinWav(path.c_str(), 440, 0.1, 0.4), -1);
    EXPECT_EQ(ReadFile(path).size(), 44u + 2 * 4410);
    EXPECT_EQ(dir.Listing(), std::set<std::string>{"tone.wav"});
}

TEST(OutOfResources, PlayThatRunsOutOfMemoryAnywhereFailsWithEnomem)
{
    const ScratchDir dir;
    WithoutSoundServer(dir);
    FailEachAllocation([] { return PlaySinWav(440, 0.1, 0.4); },
                       [](int32_t played, int cause) {
                           EXPECT_EQ(played, 0);
                           EXPECT_EQ(cause, ENOMEM);
                       });
    errno = 0;
    EXPECT_TRUE(PlaySinWav(440, 0.1, 0.4) != 0 || errno == ETIMEDOUT) << "errno " << errno;
    EXPECT_NE(PlaySinWav(0.0, 0.0, 0.0), 0);
}

}  // namespace
