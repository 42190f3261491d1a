// SPDX-License-Identifier: MIT
// How much the shared-mode audio client output (audio_device_wasapi.cpp) keeps queued,
// and how it tells what is still queued from what the client and the process's clock
// say. The listening driver's yardstick, a minimal client of the tests' own, keeps as
// much by the client's padding alone, so that the two are set side by side at the same
// depth. Times and lengths are in frames.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tones/tone_image.h"

// The queue kept while the output's thread is woken in time, in milliseconds.
constexpr int WasapiQueueMs = 13;

class WasapiQueue {
public:
    static constexpr int64_t QueueFrames = SampleRate * WasapiQueueMs / 1000;

    // The client is started at now (the clock read just before the start), holding what
    // it was given for it; its engine takes period frames at each of its passes.
    void Started(int64_t now, int64_t period)
    {
        startedAt_ = now;
        clockShift_ = 0;
        countAhead_ = 0;
        leastPadding_ = period + SampleRate / 1000;
    }

    // How many frames to give the client now, written having been given since the start
    // and padding being what the client tells is still queued. However much of what it
    // counted as played is still to be heard, the padding is kept at a period and 1 ms
    // more (the engine's resampler may take a frame or so more than its period), which
    // a real engine takes at its next pass.
    int64_t Wanted(int64_t written, int64_t padding, int64_t now)
    {
        const int64_t unplayed = Unplayed(written, padding, now);
        Deepen(unplayed, now);
        return std::max({depth_ - unplayed, leastPadding_ - padding, int64_t{0}});
    }

private:
    // Whenever the thread finds less than 4 ms still to play (it was held up, and nearly
    // or really ran dry), the queue deepens by 5 ms, and is taken back by as much after
    // 2 s without. Should it come nearly dry again before that, the machine holds the
    // thread up (a busy machine, or Wine's driver, whose timer it holds up): the queue
    // goes at once to 60 ms, and back 5 ms only after every 15 s without. A quiet
    // machine, which comes nearly dry seldom if ever, keeps the short queue.
    static constexpr int64_t NearlyDryFrames = SampleRate * 4 / 1000;
    static constexpr int64_t DeepenFrames = SampleRate * 5 / 1000;
    static constexpr int64_t DeepestFrames = SampleRate * 60 / 1000;
    static constexpr int64_t CalmFrames = SampleRate * 2;
    static constexpr int64_t HeldUpCalmFrames = SampleRate * 15;
    // How far the clock may tell that more has played than the padding does: 30 ms,
    // what Wine's driver keeps on its sound server. Past that the padding is believed (a
    // device that really stalled), so that what the clock adds never delays a change by
    // more.
    static constexpr int64_t MaxLeadFrames = SampleRate * 30 / 1000;
    // For how long after a start the client's count of what has played is set against
    // the clock: 200 ms, past the first periods of Wine's driver, which counts a period
    // as played at each tick of its timer from the start, before its server plays (0-10
    // ms ahead, by where the start falls between two ticks). What it counted more than
    // the clock has told since the start is still queued, up to 15 ms, and stays so
    // while the client runs, as its count then follows the server's clock: no device
    // can have played more than the clock told, and over 200 ms the two clocks do not
    // drift apart.
    static constexpr int64_t CountSettledFrames = SampleRate / 5;
    static constexpr int64_t MaxCountAheadFrames = SampleRate * 15 / 1000;

    // Of the frames given since the start, those still to play: the padding, with what
    // the client counted ahead of the clock after the start, or fewer where the clock
    // tells that more has played (up to MaxLeadFrames fewer). Where the padding tells
    // that more has played, the clock is set by it; where it lags, the clock leans
    // slowly to it, so that the two clocks' drift does not add up. Where the clock tells
    // that all has played and more, the device ran dry: what is given next plays from
    // now, and the clock is set so.
    int64_t Unplayed(int64_t written, int64_t padding, int64_t now)
    {
        const int64_t played = now - startedAt_;
        if (played < CountSettledFrames) countAhead_ = std::max(countAhead_, written - padding - played);
        const int64_t queued = padding + std::min(countAhead_, MaxCountAheadFrames);
        const int64_t byClock = written - played + clockShift_;
        const int64_t lead = queued - byClock;  // what the clock plays ahead
        if (lead < 0)
            clockShift_ += lead;
        else if (lead > MaxLeadFrames)
            clockShift_ += lead - MaxLeadFrames;
        else
            clockShift_ += lead / 128;
        const int64_t unplayed = written - played + clockShift_;
        if (unplayed < 0) clockShift_ -= unplayed;
        return std::max<int64_t>(unplayed, 0);
    }

    // Deepens the queue when the thread came nearly dry, to the deepest when it came so
    // again while the queue was still deeper than the short one; or takes it back a step
    // when it has not for a while.
    void Deepen(int64_t unplayed, int64_t now)
    {
        if (unplayed < NearlyDryFrames) {
            const bool again = depth_ > QueueFrames;
            depth_ = again ? DeepestFrames : QueueFrames + DeepenFrames;
            calmAfter_ = again ? HeldUpCalmFrames : CalmFrames;
            calmSince_ = now;
        } else if (depth_ > QueueFrames && now - calmSince_ >= calmAfter_) {
            depth_ -= DeepenFrames;
            calmSince_ = now;
        }
    }

    int64_t leastPadding_ = 0;        // what the client's buffer never falls under after a look
    int64_t startedAt_ = 0;           // the clock when the client was last started
    int64_t clockShift_ = 0;          // frames the clock's count of those played is set back by
    int64_t countAhead_ = 0;          // frames the client counted as played before the clock did
    int64_t depth_ = QueueFrames;     // the queue kept
    int64_t calmSince_ = 0;           // the clock when the queue was last deepened or taken back
    int64_t calmAfter_ = CalmFrames;  // how long without coming nearly dry takes it back a step
};
