// SPDX-License-Identifier: MIT
// A yardstick for the Windows output: the smallest shared-mode audio client that sounds
// a sine, event-driven, keeping as many samples queued as the library's output does when
// the machine keeps up, by the client's padding alone. Dropouts that it suffers are the
// system's (or Wine's); the library's output should suffer no more.
#include "wasapi_reference.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "sound/outputs/wasapi_queue.h"

namespace {

constexpr UINT32 Rate = 44100;
// As much as the library's output keeps queued, and as it does, a whole buffer (100 ms)
// at the start.
constexpr UINT32 Queue = Rate * WasapiQueueMs / 1000;
constexpr double Ramp = Rate / 100;  // a 10 ms ramp at each end, so neither clicks

}  // namespace

bool SoundReference(double Freq, double Vol, double seconds, void (*started)(), void (*stopping)())
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *endpoint = nullptr;
    IAudioClient *client = nullptr;
    IAudioRenderClient *render = nullptr;
    HANDLE period = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, Rate, 2 * Rate, 2, 16, 0};
    bool ok = SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                         __uuidof(IMMDeviceEnumerator), reinterpret_cast<void **>(&devices))) &&
              SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint)) &&
              SUCCEEDED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void **>(&client))) &&
              SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                           AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM,
                                           100 * 10000, 0, &format, nullptr)) &&
              SUCCEEDED(client->SetEventHandle(period)) &&
              SUCCEEDED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&render)));
    const uint64_t total = static_cast<uint64_t>(seconds * Rate);
    uint64_t k = 0;
    bool running = false;
    UINT32 buffer = 0;
    ok = ok && SUCCEEDED(client->GetBufferSize(&buffer));
    while (ok && k < total) {
        UINT32 queued = 0;
        BYTE *data = nullptr;
        ok = SUCCEEDED(client->GetCurrentPadding(&queued));
        const UINT32 wanted = running ? Queue : buffer;
        const UINT32 frames = queued < wanted ? wanted - queued : 0;
        if (ok && frames && SUCCEEDED(render->GetBuffer(frames, &data))) {
            auto *out = reinterpret_cast<int16_t *>(data);
            for (UINT32 i = 0; i < frames; ++i, ++k) {
                const double edge = std::fmin(1.0, std::fmin(k / Ramp, k < total ? (total - k) / Ramp : 0.0));
                out[i] = static_cast<int16_t>(std::lrint(32767 * Vol * edge * std::sin(2 * M_PI * Freq * k / Rate)));
            }
            render->ReleaseBuffer(frames, 0);
        }
        if (ok && !running) {
            ok = running = SUCCEEDED(client->Start());
            started();
        }
        if (k >= total) stopping();
        WaitForSingleObject(period, 1000);
    }
    Sleep(100);  // what is queued plays out
    if (running) client->Stop();
    for (IUnknown *object : std::initializer_list<IUnknown *>{render, client, endpoint, devices})
        if (object) object->Release();
    CloseHandle(period);
    CoUninitialize();
    return ok;
}
