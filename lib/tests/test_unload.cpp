// SPDX-License-Identifier: MIT
// The library as a plug-in host uses it: loaded with dlopen, played, unloaded with
// dlclose, over and over, while its player's thread may still be running. The library
// stays mapped once loaded, so that thread never runs code that is gone.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

using PlayFunction = int32_t (*)(double, double, double);

TEST(Unload, LibraryStaysLoadedAfterDlclose)
{
    void *library = dlopen(QUELMO_WAV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(dlclose(library), 0);
    void *still = dlopen(QUELMO_WAV_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still) dlclose(still);
}

// Loads the library, plays (or, every third round, stops) and unloads it, rounds times.
// Returns 0 if every round's calls were made.
int LoadPlayUnload(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        void *library = dlopen(QUELMO_WAV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return 1;
        const auto play = reinterpret_cast<PlayFunction>(dlsym(library, "PlaySinWav"));
        if (!play) return 2;
        play(round % 3 == 2 ? 0.0 : 300.0 + round, 0.05, 0.4);
        if (dlclose(library) != 0) return 3;
    }
    return 0;
}

TEST(Unload, HostsLoadPlayAndUnloadTheLibraryInALoop)
{
    const ScratchDir runtime;
    WithoutSoundServer(runtime);
    std::vector<pid_t> hosts;
    for (int host = 0; host < 4; ++host) {
        const pid_t child = fork();
        if (child == 0) _exit(LoadPlayUnload(200));
        ASSERT_GT(child, 0);
        hosts.push_back(child);
    }
    for (const pid_t host : hosts) {
        int status = 0;
        ASSERT_EQ(waitpid(host, &status, 0), host);
        EXPECT_TRUE(WIFEXITED(status)) << "host ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

}  // namespace
