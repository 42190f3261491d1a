// SPDX-License-Identifier: MIT
// The player above every platform's audio device. Each player's keeper thread owns its
// device: it opens it when a sound is asked for, pauses it once nothing has sounded for
// a few seconds (paused, it costs nothing; a start soon after a stop finds it running,
// and a later one resumes it, without opening anything; an output may stop sooner on
// its own where running on silence would slow it, as the WASAPI one does under Wine),
// opens a new one when it was lost (found at the next play, or at once while a tone is
// meant to sound), and frees the sounds the device has done with. Opening may block on a
// sound server that does not answer, so the caller's thread waits for the keeper half a
// second at most.
#include "sound/sound_player.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fork_safety.h"
#include "platform/process_ending.h"
#include "sound/audio_device.h"

// What the caller's side and the keeper share. The keeper holds it too, so a keeper
// still stuck in an open when its player is gone touches nothing freed.
struct PlayerState {
    explicit PlayerState(AudioDeviceOpener opener) : open(std::move(opener)) {}

    const AudioDeviceOpener open;
    ToneRenderer renderer;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t asked = 0;     // plays asked for so far
    uint64_t answered = 0;  // plays the keeper has answered
    bool ready = false;     // at that answer, the output was open and running
    bool quit = false;
    bool finished = false;  // the keeper has closed the output and ended
};

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto AnswerLimit = 500ms;  // the longest a play waits for the output
// How long a running output plays the renderer's silence before it is paused: a start
// within it is heard as quickly as a change (resuming PipeWire's stream changes the
// graph's cycle where another stream sets it, which takes some 20 ms more).
constexpr auto PauseAfter = 3s;
constexpr auto Watch = 50ms;         // how often the keeper looks while a sound is on
constexpr auto RetryEvery = 500ms;   // how often it tries to get a lost output back

void Keep(const std::shared_ptr<PlayerState> &state)
{
    std::unique_ptr<AudioDevice> device;
    bool running = false;
    auto silentSince = Clock::now();
    auto lastTry = Clock::now() - RetryEvery;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->quit) {
        const uint64_t asked = state->asked;
        const bool wanted = asked != state->answered;
        lock.unlock();

        if (device && device->Lost()) device.reset();
        if (!device && (wanted || (state->renderer.Sounding() && Clock::now() - lastTry >= RetryEvery))) {
            lastTry = Clock::now();
            device = state->open(state->renderer);
            running = false;
        }
        const bool sounding = state->renderer.Sounding();
        if (sounding) silentSince = Clock::now();
        if (device && sounding && !running) {
            device->Resume();
            running = true;
        }
        if (device && running && Clock::now() - silentSince >= PauseAfter) {
            device->Pause();
            running = false;
        }
        running = running && device;
        state->renderer.Collect();

        lock.lock();
        if (wanted) {
            state->answered = asked;
            state->ready = device != nullptr;
            state->changed.notify_all();
        }
        const auto woken = [&] { return state->quit || state->asked != state->answered; };
        if (sounding)
            state->changed.wait_for(lock, Watch, woken);
        else if (running)
            state->changed.wait_until(lock, silentSince + PauseAfter, woken);
        else
            state->changed.wait(lock, woken);
    }
    lock.unlock();
    device.reset();
    lock.lock();
    state->finished = true;
    state->changed.notify_all();
}

}  // namespace

SoundPlayer::SoundPlayer(AudioDeviceOpener open) : state_(std::make_shared<PlayerState>(std::move(open)))
{
    std::thread(Keep, state_).detach();
}

SoundPlayer::~SoundPlayer()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->quit = true;
    state_->changed.notify_all();
    state_->changed.wait_for(lock, 1s, [&] { return state_->finished; });
}

int SoundPlayer::Play(ToneRequest request)
{
    const uint64_t play = state_->renderer.Play(std::move(request));
    std::unique_lock<std::mutex> lock(state_->mutex);
    const uint64_t id = ++state_->asked;
    state_->changed.notify_all();
    const bool answered = state_->changed.wait_for(lock, AnswerLimit, [&] { return state_->answered >= id; });
    if (answered && state_->ready) return 0;
    lock.unlock();
    state_->renderer.Withdraw(play);
    return answered ? ENODEV : ETIMEDOUT;
}

void SoundPlayer::Stop()
{
    state_->renderer.Stop();
}

namespace {

// Set in a child process forked from this one: its keeper and output stayed behind in
// the parent, and what they shared with the callers may be held by a thread that is not
// in the child.
std::atomic<bool> forked{false};

class ProcessPlayer {
public:
    ProcessPlayer() : player_(std::make_unique<SoundPlayer>(OpenAudioDevice))
    {
        WhenForked([] { forked = true; });
    }

    // Closes the output when the library is unloaded, so no device thread outlives it.
    // At the end of a process whose other threads are already stopped the keeper is
    // gone: its player stays as it is; and so it does in a forked child that never played.
    ~ProcessPlayer()
    {
        if (ProcessEnding() || forked) LeaveBehind();
    }

    // In a forked child, a player of its own, with a keeper of its own that opens an
    // output of its own. The parent's player is left as it was, never touched nor freed.
    SoundPlayer &Renewed()
    {
        if (forked) {
            auto own = std::make_unique<SoundPlayer>(OpenAudioDevice);  // tried again if it throws
            LeaveBehind();
            player_ = std::move(own);
            forked = false;
        }
        return *player_;
    }

private:
    void LeaveBehind() { static_cast<void>(player_.release()); }

    std::unique_ptr<SoundPlayer> player_;
};

SoundPlayer &ThePlayer()
{
    static ProcessPlayer player;
    return player.Renewed();
}

}  // namespace

int PlayerPlay(ToneRequest request)
{
    return ThePlayer().Play(std::move(request));
}

void PlayerStop()
{
    ThePlayer().Stop();
}
