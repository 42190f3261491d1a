// SPDX-License-Identifier: MIT
// An audio output for the player's tests: pulls from the renderer in 10 ms blocks on a
// thread of its own while resumed, keeps what it pulled, and can be made missing, slow
// to open or lost.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/sound_player.h"

// What a test sets and sees of the outputs that one opener opens.
struct FakeOutput {
    // Set by the test.
    std::atomic<bool> available{true};          // false: opening fails
    std::atomic<int> openDelayMs{0};            // opening takes this long
    // Seen by the test.
    std::atomic<int> opens{0};                  // outputs opened so far
    std::atomic<bool> open{false};              // an output is open
    std::atomic<bool> running{false};           // it is resumed and pulling
    std::atomic<bool> lost{false};              // set by the test, cleared by a new open
    std::mutex mutex;
    std::vector<int16_t> pulled;                // every sample pulled, in order

    size_t Pulled();
    // The samples pulled from `from` on.
    std::vector<int16_t> PulledFrom(size_t from);
};

// Opens outputs that report to output; it and they hold output, so a keeper left behind
// by its player still finds it.
AudioDeviceOpener FakeOpener(std::shared_ptr<FakeOutput> output);

// The outputs of the process's own player, the one the exports play through.
extern const std::shared_ptr<FakeOutput> ProcessOutput;

// Polls until condition holds, for up to limit; returns whether it held.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
