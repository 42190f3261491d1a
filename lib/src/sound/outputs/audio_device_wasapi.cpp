// SPDX-License-Identifier: MIT
// The audio output on Windows Vista and later: the shared-mode audio client (WASAPI),
// event-driven. A thread of the device's own, registered for audio scheduling (MMCSS)
// where the system offers it, wakes at every period of the audio engine, every few
// milliseconds between, and as soon as a sound is changed, and tops the client's buffer
// up to a short queue, so that a change is heard about a queue's length later. What is
// still queued is the client's padding, with what the client counted as played in its
// first periods before it could have (Wine's driver), or less where the process's clock
// tells that more has played since the start: a driver whose padding only moves at a
// timer of its own (Wine's), held up on a busy machine, then still gets its samples in
// time.
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <cstdint>

#include "sound/outputs/output_thread_windows.h"
#include "sound/outputs/outputs.h"
#include "sound/outputs/wasapi_queue.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

namespace {

// The buffer asked for, in units of 100 ns: 100 ms, all of it filled at a start, when
// Wine's driver counts periods as played before its server has begun to play them.
constexpr REFERENCE_TIME BufferDuration = 100 * 10000;
// How long the thread waits for the engine's event, while the client runs, before it
// looks again by the clock.
constexpr DWORD LookMs = 5;
// How much longer than the padding tells a pause waits before it stops the client and
// drops what it holds: 100 ms. Wine's driver fills a run dry with up to 30 ms of silence
// and counts that as played, so that its padding then ends before the last fade does.
constexpr int64_t PauseMarginFrames = SampleRate / 10;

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
        renderer_.SetWake(nullptr, nullptr);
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
        if (lost_) return false;
        // A change wakes the thread, which places it at the first sample not yet given.
        renderer_.SetWake(WakeForChange, this);
        return true;
    }

private:
    static void WakeForChange(void *self) { SetEvent(static_cast<WasapiDevice *>(self)->wake_); }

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
        REFERENCE_TIME period = 0;
        const bool ready =
            SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferDuration, 0, &format, nullptr)) &&
            SUCCEEDED(client_->SetEventHandle(buffered_)) && SUCCEEDED(client_->GetBufferSize(&bufferFrames_)) &&
            SUCCEEDED(client_->GetDevicePeriod(&period, nullptr)) &&
            SUCCEEDED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&render_)));
        periodFrames_ = period * SampleRate / 10000000;
        return ready;
    }

    void Close()
    {
        if (client_ && started_) client_->Stop();
        Release(render_);
        Release(client_);
        Release(endpoint_);
        if (buffered_) CloseHandle(buffered_);
    }

    // Until closed: fills the queue and starts the client when told to run and a sound
    // is on, then keeps the queue topped up; paused, or once nothing sounds, stops the
    // client once it has played all it was given and PauseMarginFrames more, which ends
    // in the silence after the last fade, and drops what silence is left. A change wakes
    // the thread, which starts it again. So the client runs only while a tone sounds:
    // every start finds Wine's driver with nothing queued, its count of what has played
    // set by the server's clock again (a client left running on silence drifts into
    // counting the server's whole queue as played, and every change is then heard that
    // much later). Where the client's event goes on at every period while it is stopped
    // (Wine's driver, whose timer runs on), a start waits for the next: the driver
    // counts a period as played at each tick from the start, so a start just after one
    // has its first period counted as it plays, rather than up to a period sooner.
    void TopUpUntilClosed()
    {
        const HANDLE events[] = {wake_, buffered_};
        bool ticksWhileStopped = false;
        while (!closing_ && !lost_) {
            const bool running = running_ && renderer_.Sounding();
            if (running && !started_) {
                if (ticksWhileStopped) {
                    WaitForSingleObject(buffered_, 0);  // a tick missed while woken for the start
                    WaitForSingleObject(buffered_, static_cast<DWORD>(periodFrames_ * 1000 / SampleRate) + 2);
                }
                TopUp(bufferFrames_, 0);
                queue_.Started(ClockFrames(), periodFrames_);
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
                if (!running && written_ - queued >= pauseAt_ + PauseMarginFrames) {
                    client_->Stop();
                    client_->Reset();
                    started_ = false;
                    written_ = 0;
                } else {
                    TopUp(static_cast<UINT32>(queue_.Wanted(written_, queued, ClockFrames())), queued);
                }
            }
            const DWORD woken = WaitForMultipleObjects(2, events, FALSE, started_ ? LookMs : INFINITE);
            if (!started_ && woken == WAIT_OBJECT_0 + 1) ticksWhileStopped = true;
        }
    }

    // The process's clock, in frames.
    static int64_t ClockFrames()
    {
        LARGE_INTEGER now, ticksPerSecond;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&ticksPerSecond);
        const int64_t second = ticksPerSecond.QuadPart;
        return now.QuadPart / second * SampleRate + now.QuadPart % second * SampleRate / second;
    }

    // Gives the client frames more from the renderer, as many as its buffer has room for
    // beside the padding.
    void TopUp(UINT32 frames, UINT32 padding)
    {
        if (frames > bufferFrames_ - padding) frames = bufferFrames_ - padding;
        if (frames == 0) return;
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
    int64_t periodFrames_ = 0;  // what the engine takes at each of its passes
    bool started_ = false;
    WasapiQueue queue_;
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
