// SPDX-License-Identifier: MIT
// What the shared-mode audio client output keeps queued, against a client that counts
// as Wine's PulseAudio driver does (a period as played at each tick of a timer of its
// own from the start, before its server plays; its ticks then set by the server's
// clock, or held up by a busy machine) and against a real engine (which takes a period
// from the buffer at each pass, and plays it a period later). The server never runs
// dry, the engine always finds a period, and a change is heard no later than the queue,
// or than the least padding an engine needs, with what the client counted ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sound/outputs/wasapi_queue.h"

namespace {

constexpr int64_t Ms = SampleRate / 1000;
constexpr int64_t Period = 10 * Ms;   // the driver's, or the engine's
constexpr int64_t Look = 5 * Ms;      // how often the output looks between ticks
constexpr int64_t Buffer = 100 * Ms;  // the client's, filled at the start

struct Case {
    std::string name;
    int64_t firstTick;    // after the start
    int64_t serverDelay;  // from the start to the first frame heard
    bool engine = false;  // what the client counts as played leaves its buffer then
    int64_t heldFrom = 0, heldFor = 0;  // the driver's timer held up
};

struct Heard {
    // Once the start's fill is down: the least and most still to be heard, and the
    // least padding an engine found as it took a period.
    int64_t least = Buffer, most = 0, leastTaken = Buffer;
};

// Runs the output against the client for two seconds, frame by frame.
Heard Played(const Case &c)
{
    WasapiQueue queue;
    queue.Started(0, Period);
    int64_t written = Buffer, counted = 0, nextTick = c.firstTick, lastLook = 0;
    int64_t tickPlayed = -1;  // what the server had played, as the last tick counted it
    Heard heard;
    for (int64_t now = 1; now < 2 * SampleRate; ++now) {
        const bool settled = now > 200 * Ms;
        bool look = now - lastLook >= Look;
        const bool held = now >= c.heldFrom && now < c.heldFrom + c.heldFor;
        if (now >= nextTick && !held) {
            if (settled && c.engine) heard.leastTaken = std::min(heard.leastTaken, written - counted);
            // Each tick counts a period; after the first, the next comes as much sooner
            // as the server has played more than a period a tick, half a period at most,
            // so that late ticks come closer together until they have caught up.
            counted = std::min(counted + Period, written);
            const int64_t played = std::max<int64_t>(now - c.serverDelay, 0);
            tickPlayed = tickPlayed < 0 ? played : tickPlayed + Period;
            nextTick = now + Period + std::clamp(tickPlayed - played, -Period / 2, Period / 2);
            look = true;
        }
        if (look) {
            const int64_t padding = written - counted;
            written += std::min(queue.Wanted(written, padding, now), Buffer - padding);
            lastLook = now;
        }
        const int64_t queued = written - std::max<int64_t>(now - c.serverDelay, 0);
        if (settled) {
            heard.least = std::min(heard.least, queued);
            heard.most = std::max(heard.most, queued);
        }
    }
    return heard;
}

TEST(WasapiQueue, KeepsTheServerFedAndAChangeHeardAQueueLaterWhateverTheClientCounts)
{
    const int64_t depth = WasapiQueue::QueueFrames, leastPadding = Period + Ms;
    const Case cases[] = {
        {"Wine, a tick just after the start: 10 ms counted ahead", 1, 0},
        {"Wine, a tick 4 ms after the start", 4 * Ms, 0},
        {"Wine, a tick a period after the start", Period, 0},
        {"Wine, a server 5 ms late to start", Ms, 5 * Ms},
        {"Wine, the driver's timer held up 20 ms", 3 * Ms, 0, false, SampleRate, 20 * Ms},
        {"an engine that takes its first period at the start", 1, Period, true},
        {"an engine that takes its first period a period after", Period, Period, true},
    };
    for (const Case &c : cases) {
        const Heard heard = Played(c);
        const int64_t countedAhead = Period - c.firstTick;
        EXPECT_GE(heard.least, depth / 2) << c.name << ": the server came near dry";
        if (c.engine) {
            EXPECT_GE(heard.leastTaken, Period) << c.name << ": the engine ran dry";
        }
        EXPECT_LE(heard.most, std::max(depth, leastPadding + countedAhead) + c.serverDelay + 1)
            << c.name << ": a change is heard late";
    }
}

}  // namespace
