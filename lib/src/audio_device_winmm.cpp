// SPDX-License-Identifier: MIT
// The audio device on Windows: the waveform-audio output (waveOut, winmm). A thread of
// the device's own keeps a few blocks queued, each filled by the renderer as an
// earlier one comes back played; paused, it stops queueing and the output falls idle.
#include <windows.h>
#include <mmsystem.h>
#include <process.h>

#include <atomic>
#include <cstdint>

#include "audio_device.h"
#include "floating_point.h"
#include "tone_image.h"
#include "tone_renderer.h"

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

// How the DLL is being unloaded, if it is: learnt by DllMain before the library's
// objects are destroyed, with the system's loader lock held.
enum class Unloading { No, Library, Process };
Unloading unloading = Unloading::No;

class WinmmDevice final : public AudioDevice {
public:
    explicit WinmmDevice(ToneRenderer &renderer) : renderer_(renderer) {}

    ~WinmmDevice() override
    {
        switch (unloading) {
        case Unloading::Process:
            // At the process's exit the system has ended every other thread, the
            // output's own ones too: nothing can be closed, nor needs to be.
            return;
        case Unloading::Library:
            LetGoWhileUnloading();
            return;
        case Unloading::No:
            break;
        }
        if (thread_) {
            closing_ = true;
            SetEvent(release_);
            SetEvent(wake_);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        if (output_) {
            waveOutReset(output_);
            UnprepareBlocks();
            waveOutClose(output_);
        }
        delete[] blocks_;
        for (HANDLE event : {wake_, done_, release_})
            if (event) CloseHandle(event);
    }

    bool Open()
    {
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!wake_ || !done_ || !release_) return false;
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
        for (int k = 0; k < BlockCount; ++k) {
            Block &block = blocks_[k];
            block.header.lpData = reinterpret_cast<LPSTR>(block.samples);
            block.header.dwBufferLength = sizeof block.samples;
            if (waveOutPrepareHeader(output_, &block.header, sizeof block.header) != MMSYSERR_NOERROR)
                return false;
        }
        thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Run, this, 0, nullptr));
        return thread_ != nullptr;
    }

    void Resume() override
    {
        running_ = true;
        SetEvent(wake_);
    }

    void Pause() override
    {
        running_ = false;
        SetEvent(wake_);
    }

    bool Lost() override { return lost_; }

private:
    // While the library is being unloaded no thread can start or end, and closing the
    // output would wait for threads of its own to end. So the device thread stops for
    // good where it runs only the system's code; once the blocks still queued have
    // played (93 ms at most), the output is closed, after the unloading, by a thread
    // that runs nothing but the system's waveOutClose. The events stay: the output
    // signals wake_ as it closes, and the stopped thread waits for release_.
    void LetGoWhileUnloading()
    {
        if (thread_) {
            closing_ = true;
            SetEvent(wake_);
            WaitForSingleObject(done_, INFINITE);
            CloseHandle(thread_);
        }
        if (!output_) return;
        for (int waited = 0; AnyBlockQueued(); waited += 5) {
            if (waited >= 1000) return;  // the output has stalled: left as it is
            Sleep(5);
        }
        UnprepareBlocks();
        delete[] blocks_;
        const auto close = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(waveOutClose));
        if (const HANDLE closer = CreateThread(nullptr, 0, close, output_, 0, nullptr)) CloseHandle(closer);
    }

    bool AnyBlockQueued() const
    {
        for (int k = 0; k < BlockCount; ++k)
            if (blocks_[k].header.dwFlags & WHDR_INQUEUE) return true;
        return false;
    }

    void UnprepareBlocks()
    {
        for (int k = 0; k < BlockCount; ++k)
            waveOutUnprepareHeader(output_, &blocks_[k].header, sizeof blocks_[k].header);
    }

    static unsigned __stdcall Run(void *self)
    {
        static_cast<WinmmDevice *>(self)->Feed();
        return 0;
    }

    // Until closed: while running, fills and queues every block that is not queued,
    // then sleeps until one comes back or the device is told something.
    void Feed()
    {
        const FloatingPointDefaults arithmetic;  // a new thread's state is the system's
        while (!closing_) {
            if (running_ && !lost_) QueueFreeBlocks();
            WaitForSingleObject(wake_, INFINITE);
        }
        // Done with the renderer; ends once let go, which it is unless the library is
        // being unloaded: then it waits here, in the system's code, for good.
        SignalObjectAndWait(done_, release_, INFINITE, FALSE);
    }

    void QueueFreeBlocks()
    {
        for (int k = 0; k < BlockCount; ++k) {
            Block &block = blocks_[k];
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
    HANDLE wake_ = nullptr;
    HANDLE done_ = nullptr;     // set once the thread no longer calls the renderer
    HANDLE release_ = nullptr;  // lets the thread end
    HANDLE thread_ = nullptr;
    std::atomic<bool> running_{false}, closing_{false}, lost_{false};
    Block *blocks_ = new Block[BlockCount];  // left to the output if it stalls while unloading
};

}  // namespace

// The DLL's entry point, before the C++ runtime's own teardown.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH) unloading = reserved ? Unloading::Process : Unloading::Library;
    return TRUE;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(ToneRenderer &renderer)
{
    auto device = std::make_unique<WinmmDevice>(renderer);
    if (!device->Open()) return nullptr;
    return device;
}
