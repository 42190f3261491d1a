// SPDX-License-Identifier: MIT
// The audio output on Windows without the audio client of audio_device_wasapi.cpp: the
// waveform-audio output (waveOut, winmm). A thread of the device's own keeps a few
// blocks queued, each filled by the renderer as an earlier one comes back played;
// paused, it stops queueing and the output falls idle.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "sound/outputs/output_thread_windows.h"
#include "sound/outputs/outputs.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

namespace {

// Four blocks of 1024 samples (23 ms): a change is heard within 93 ms, and a block
// comes back with three more still queued. With blocks of 10 ms Wine's PulseAudio
// driver ran dry on a loaded machine.
constexpr int BlockCount = 4;
constexpr DWORD BlockSamples = 1024;

struct Block {
    WAVEHDR header{};
    int16_t samples[BlockSamples];
};

class WinmmDevice final : public OutputThread {
public:
    explicit WinmmDevice(ToneRenderer &renderer) : renderer_(renderer) {}

    ~WinmmDevice() override
    {
        // The output's own threads are gone too: nothing can be closed, nor needs to be.
        if (ProcessEnding()) return;
        StopThread();
        if (output_) {
            waveOutReset(output_);
            for (Block &block : blocks_) waveOutUnprepareHeader(output_, &block.header, sizeof block.header);
            waveOutClose(output_);
        }
    }

    bool Open()
    {
        if (!wake_) return false;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = SampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = 2 * SampleRate;
        // Every block that comes back played sets wake_.
        if (waveOutOpen(&output_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(wake_), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            output_ = nullptr;
            return false;
        }
        for (Block &block : blocks_) {
            block.header.lpData = reinterpret_cast<LPSTR>(block.samples);
            block.header.dwBufferLength = sizeof block.samples;
            if (waveOutPrepareHeader(output_, &block.header, sizeof block.header) != MMSYSERR_NOERROR)
                return false;
        }
        return StartThread();
    }

private:
    // Until closed: while running, fills and queues every block that is not queued,
    // then sleeps until one comes back or the device is told something.
    void Feed() override
    {
        while (!closing_) {
            if (running_ && !lost_) QueueFreeBlocks();
            WaitForSingleObject(wake_, INFINITE);
        }
    }

    void QueueFreeBlocks()
    {
        for (Block &block : blocks_) {
            if (block.header.dwFlags & WHDR_INQUEUE) continue;
            if (closing_ || !running_) break;
            renderer_.Render(block.samples, BlockSamples);
            if (waveOutWrite(output_, &block.header, sizeof block.header) != MMSYSERR_NOERROR) {
                lost_ = true;  // the device has gone (unplugged, its service stopped)
                break;
            }
        }
    }

    ToneRenderer &renderer_;
    HWAVEOUT output_ = nullptr;
    Block blocks_[BlockCount];
};

}  // namespace

std::unique_ptr<AudioDevice> OpenWaveOutDevice(ToneRenderer &renderer)
{
    auto device = std::make_unique<WinmmDevice>(renderer);
    if (!device->Open()) return nullptr;
    return device;
}
