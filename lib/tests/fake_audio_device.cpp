// SPDX-License-Identifier: MIT
#include "fake_audio_device.h"

#include <thread>

#include "platform/fork_safety.h"
#include "sound/audio_device.h"
#include "sound/tone_renderer.h"

FakeOutput Output;

namespace {

// The test's own record of the output is held across a fork, so that a child never finds
// it locked by a thread it does not have.
const bool OutputHeldAcrossFork = (HoldAcrossFork(Output.mutex), true);

}  // namespace

namespace {

class FakeAudioDevice : public AudioDevice {
public:
    explicit FakeAudioDevice(ToneRenderer &renderer) : renderer_(renderer), thread_([this] { Pull(); })
    {
        Output.open = true;
        ++Output.opens;
    }
    ~FakeAudioDevice() override
    {
        quit_ = true;
        thread_.join();
        Output.running = false;
        Output.open = false;
    }
    void Resume() override { Output.running = true; }
    void Pause() override { Output.running = false; }
    bool Lost() override { return Output.lost; }

private:
    void Pull()
    {
        int16_t block[441];
        while (!quit_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!Output.running || Output.lost) continue;
            renderer_.Render(block, 441);
            const std::lock_guard<std::mutex> hold(Output.mutex);
            Output.pulled.insert(Output.pulled.end(), block, block + 441);
        }
    }

    ToneRenderer &renderer_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Output.openDelayMs.load()));
    if (!Output.available) return nullptr;
    Output.lost = false;
    return std::make_unique<FakeAudioDevice>(renderer);
}

bool ProcessEnding()
{
    return false;
}

