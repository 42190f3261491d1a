// SPDX-License-Identifier: MIT
// The audio output on Windows Vista and later: the shared-mode audio client (WASAPI),
// event-driven. A thread of the device's own, registered for audio scheduling (MMCSS)
// where the system offers it, wakes at every period of the audio engine and tops the
// client's buffer up to a short queue, so that a change is heard a queue's length later.
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <cstdint>

#include "sound/outputs/output_thread_windows.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

namespace {

// What is kept queued in the client's buffer: 30 ms, three periods of the audio engine.
// Under Wine, whose PulseAudio driver keeps at most 30 ms on the server and feeds it from
// a timer that a busy machine holds up, 20 ms ran dry in every one of six 3 s tones at a
// load of 12 on 8 cores, 30 ms in one of six (a 5 ms gap).
constexpr UINT32 QueueFrames = SampleRate * 3 / 100;
// The buffer asked for, in units of 100 ns: 100 ms, all of it filled at a start. Wine's
// driver holds its clock, and so the padding, still while a stream starts (for 50 ms and
// more on a busy machine), and a start with less queued ran dry.
constexpr REFERENCE_TIME BufferDuration = 100 * 10000;

template <class T>
void Release(T *&object)
{
    if (object) object->Release();
    object = nullptr;
}

class WasapiDevice final : public OutputThread {
public:
    explicit WasapiDevice(ToneRenderer &renderer) : renderer_(renderer) {}

    ~WasapiDevice() override
    {
        // The output's threads are gone with the process's: nothing can be closed.
        if (ProcessEnding()) return;
        StopThread();
        if (opened_) CloseHandle(opened_);
    }

    // Opens the client on the device's own thread, which then keeps it; false if the
    // system has no such client or no output.
    bool Open()
    {
        opened_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!opened_ || !StartThread()) return false;
        WaitForSingleObject(opened_, INFINITE);
        return !lost_;
    }

private:
    // On the device's thread: opens the client, tells Open how that went, then feeds it
    // until closed.
    void Feed() override
    {
        const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        DWORD task = 0;
        HANDLE scheduling = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
        lost_ = !com || !Start();
        SetEvent(opened_);
        if (!lost_) TopUpUntilClosed();
        Close();
        if (scheduling) AvRevertMmThreadCharacteristics(scheduling);
        if (com) CoUninitialize();
    }

    // The default output's client, in the renderer's format (converted by the system
    // to the engine's), calling back through an event at every period.
    bool Start()
    {
        buffered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!buffered_) return false;
        IMMDeviceEnumerator *devices = nullptr;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator), reinterpret_cast<void **>(&devices))))
            return false;
        const HRESULT found = devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint_);
        Release(devices);
        if (FAILED(found) || FAILED(endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                                        reinterpret_cast<void **>(&client_))))
            return false;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = SampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = 2 * SampleRate;
        const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                            AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
        return SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferDuration, 0, &format, nullptr)) &&
               SUCCEEDED(client_->SetEventHandle(buffered_)) && SUCCEEDED(client_->GetBufferSize(&bufferFrames_)) &&
               SUCCEEDED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&render_)));
    }

    void Close()
    {
        if (client_ && started_) client_->Stop();
        Release(render_);
        Release(client_);
        Release(endpoint_);
        if (buffered_) CloseHandle(buffered_);
    }

    // Until closed: fills the buffer and starts the client when told to run, then tops
    // the queue up at every period; paused, stops the client once it has played all it
    // was given, which ends in the silence after the last fade, and drops what silence
    // is left.
    void TopUpUntilClosed()
    {
        const HANDLE events[] = {wake_, buffered_};
        while (!closing_ && !lost_) {
            const bool running = running_;
            if (running && !started_) {
                TopUp(bufferFrames_);
                started_ = SUCCEEDED(client_->Start());
                lost_ = !started_;
                pauseAt_ = -1;
            } else if (started_) {
                UINT32 queued = 0;
                if (FAILED(client_->GetCurrentPadding(&queued))) {
                    lost_ = true;
                    break;
                }
                if (running) pauseAt_ = -1;
                else if (pauseAt_ < 0) pauseAt_ = written_;
                if (!running && written_ - queued >= pauseAt_) {
                    client_->Stop();
                    client_->Reset();
                    started_ = false;
                    written_ = 0;
                } else {
                    TopUp(QueueFrames);
                }
            }
            WaitForMultipleObjects(2, events, FALSE, INFINITE);
        }
    }

    // Fills the client's buffer up to wanted frames (the buffer's size at most) from the
    // renderer.
    void TopUp(UINT32 wanted)
    {
        UINT32 queued = 0;
        if (FAILED(client_->GetCurrentPadding(&queued))) {
            lost_ = true;
            return;
        }
        if (wanted > bufferFrames_) wanted = bufferFrames_;
        if (queued >= wanted) return;
        const UINT32 frames = wanted - queued;
        BYTE *data = nullptr;
        if (FAILED(render_->GetBuffer(frames, &data))) {
            lost_ = true;  // the device has gone (unplugged, its service stopped)
            return;
        }
        renderer_.Render(reinterpret_cast<int16_t *>(data), frames);
        render_->ReleaseBuffer(frames, 0);
        written_ += frames;
    }

    ToneRenderer &renderer_;
    HANDLE opened_ = nullptr;  // set once the thread has opened the client, or failed to
    // On the device's thread only.
    HANDLE buffered_ = nullptr;  // set by the client at every period
    IMMDevice *endpoint_ = nullptr;
    IAudioClient *client_ = nullptr;
    IAudioRenderClient *render_ = nullptr;
    UINT32 bufferFrames_ = 0;
    bool started_ = false;
    int64_t written_ = 0;   // frames given to the client since it was last started
    int64_t pauseAt_ = -1;  // while pausing, the frames written when the pause was asked
};

}  // namespace

std::unique_ptr<AudioDevice> OpenWasapiDevice(ToneRenderer &renderer)
{
    auto device = std::make_unique<WasapiDevice>(renderer);
    if (!device->Open()) return nullptr;
    return device;
}
