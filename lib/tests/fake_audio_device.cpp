// SPDX-License-Identifier: MIT
#include "fake_audio_device.h"

#include <thread>

#include "platform/fork_safety.h"
#include "sound/audio_device.h"
#include "sound/tone_renderer.h"

// Stands in for a sound device in tests: a thread pulls samples from a ToneRenderer and appends
// them to a FakeOutput, whose atomic flags carry state between test and device. An opener waits
// out the set delay, gives null when the output is unavailable, and otherwise clears the lost flag
// before building the device. ProcessOutput has to be defined ahead of the fork hold, which uses
// its mutex during static initialisation.
const std::shared_ptr<FakeOutput> ProcessOutput = std::make_shared<FakeOutput>();

namespace {

// The process player's record is held across a fork, so that a child never finds it
// locked by a thread it does not have.
const bool OutputHeldAcrossFork = (HoldAcrossFork(ProcessOutput->mutex), true);

class FakeAudioDevice : public AudioDevice {
public:
    FakeAudioDevice(ToneRenderer &renderer, std::shared_ptr<FakeOutput> output)
        : renderer_(renderer), output_(std::move(output)), thread_([this] { Pull(); })
    {
        output_->open = true;
        ++output_->opens;
    }
    ~FakeAudioDevice() override
    {
        quit_ = true;
        // Joined before the flags are cleared, so the renderer is not used after this point; the
        // join may wait out one 10 ms sleep.
        thread_.join();
        output_->running = false;
        output_->open = false;
    }
    void Resume() override { output_->running = true; }
    void Pause() override { output_->running = false; }
    bool Lost() override { return output_->lost; }

private:
    void Pull()
    {
        // 441 samples are 10 ms at 44100 Hz, the length of the sleep below.
        int16_t block[441];
        while (!quit_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!output_->running || output_->lost) continue;
            renderer_.Render(block, 441);
            const std::lock_guard<std::mutex> hold(output_->mutex);
            output_->pulled.insert(output_->pulled.end(), block, block + 441);
        }
    }

    ToneRenderer &renderer_;
    const std::shared_ptr<FakeOutput> output_;
    std::atomic<bool> quit_{false};
    // Must stay the last member: the thread starts in Pull at once and reads quit_ and output_.
    std::thread thread_;
};

}  // namespace

size_t FakeOutput::Pulled()
{
    const std::lock_guard<std::mutex> hold(mutex);
    return pulled.size();
}

std::vector<int16_t> FakeOutput::PulledFrom(size_t from)
{
    const std::lock_guard<std::mutex> hold(mutex);
    // from must not exceed the record's size; a value from an earlier Pulled fits, as nothing here
    // shrinks the record.
    return std::vector<int16_t>(pulled.begin() + static_cast<ptrdiff_t>(from), pulled.end());
}

AudioDeviceOpener FakeOpener(std::shared_ptr<FakeOutput> output)
{
    return [output](ToneRenderer &renderer) -> std::unique_ptr<AudioDevice> {
        std::this_thread::sleep_for(std::chrono::milliseconds(output->openDelayMs.load()));
        if (!output->available) return nullptr;
        output->lost = false;
        return std::make_unique<FakeAudioDevice>(renderer, output);
    };
}

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    static const AudioDeviceOpener open = FakeOpener(ProcessOutput);
    return open(renderer);
}
