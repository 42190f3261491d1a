// SPDX-License-Identifier: MIT
// A minimal client that keeps the real-time rules, for the recorded tests to set the
// library against, and a recorder that keeps them too:
//   reference_client pipewire play SINK FREQ VOL SECONDS
//   reference_client pulse play SINK FREQ VOL SECONDS
//   reference_client pipewire record SINK FILE     (until SIGINT or SIGTERM)
// "play" sounds a steady sine to SINK for SECONDS, as the library's output would: through
// PipeWire a stream asking for the library's cycle (256/48000) with PipeWire's real-time
// configuration, through PulseAudio a stream with the library's queue and requests, fed
// from a SCHED_FIFO thread. "record" takes SINK's monitor at 44100 Hz, mono, 16-bit into
// FILE (raw), and the stretches it lost itself, as lines "FIRST SAMPLES", into
// FILE.holes. Their callbacks take no lock, allocate nothing and wait for nothing: the
// sine is worked out in place, and the recording goes through a ring that the main
// thread empties into the file.
#include <pipewire/pipewire.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr uint32_t Rate = 44100;
constexpr const char *NodeLatency = "256/48000";
// Below the sound servers' own real-time threads (PulseAudio's at 5), above every
// ordinary process.
constexpr int RealTimePriority = 4;

std::atomic<bool> stopping{false};

void OnSignal(int) { stopping = true; }

// The steady sine, sample by sample.
struct Sine {
    double step = 0;
    double phase = 0;
    double amplitude = 0;
    void Fill(int16_t *out, uint64_t samples)
    {
        for (uint64_t i = 0; i < samples; ++i) {
            out[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(phase)));
            phase += step;
            if (phase >= 2 * M_PI) phase -= 2 * M_PI;
        }
    }
};

// Samples from the real-time thread to the main one: one writer, one reader.
struct Ring {
    static constexpr uint64_t Size = uint64_t(1) << 22;  // 95 s
    int16_t samples[Size];
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    std::atomic<uint64_t> overflowed{0};  // samples that found the ring full
    void Put(const int16_t *in, uint64_t count)
    {
        const uint64_t at = written.load(std::memory_order_relaxed);
        if (at + count - read.load(std::memory_order_acquire) > Size) {
            overflowed.fetch_add(count, std::memory_order_relaxed);
            return;
        }
        for (uint64_t i = 0; i < count; ++i) samples[(at + i) % Size] = in[i];
        written.store(at + count, std::memory_order_release);
    }
};

// A stretch the recorder lost, in recorded samples.
struct Hole {
    uint64_t first;
    uint64_t samples;
};

struct PipeWireClient {
    pw_thread_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    spa_hook listener{};
    Sine sine;
    Ring *ring = nullptr;
    // On the real-time thread only, but for the holes, which the main thread reads once
    // the stream is gone.
    uint64_t recorded = 0;
    uint64_t nextTicks = 0;
    Hole holes[4096];
    std::atomic<uint32_t> holeCount{0};
};

void OnPlay(void *data)
{
    auto &client = *static_cast<PipeWireClient *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(client.stream);
    if (!buffer) return;
    spa_data &d = buffer->buffer->datas[0];
    if (d.data) {
        uint64_t samples = d.maxsize / 2;
        if (buffer->requested) samples = std::min<uint64_t>(samples, buffer->requested);
        client.sine.Fill(static_cast<int16_t *>(d.data), samples);
        d.chunk->offset = 0;
        d.chunk->stride = 2;
        d.chunk->size = static_cast<uint32_t>(samples * 2);
    }
    pw_stream_queue_buffer(client.stream, buffer);
}

void OnRecord(void *data)
{
    auto &client = *static_cast<PipeWireClient *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(client.stream);
    if (!buffer) return;
    const spa_data &d = buffer->buffer->datas[0];
    const uint64_t samples = d.data ? d.chunk->size / 2 : 0;
    // The graph's clock tells the cycles this stream was not woken for: kept as silence
    // and listed as the recorder's own loss.
    pw_time time{};
    if (pw_stream_get_time_n(client.stream, &time, sizeof time) == 0 && time.rate.denom) {
        // Less than a quarter of the shortest cycle is the resampler's rounding.
        if (client.nextTicks && time.ticks > client.nextTicks + 64) {
            const uint64_t lost = (time.ticks - client.nextTicks) * Rate * time.rate.num / time.rate.denom;
            static const int16_t silence[1024] = {};
            for (uint64_t left = lost; left;) {
                const uint64_t now = std::min<uint64_t>(left, 1024);
                client.ring->Put(silence, now);
                left -= now;
            }
            const uint32_t k = client.holeCount.load(std::memory_order_relaxed);
            if (k < 4096) {
                client.holes[k] = {client.recorded, lost};
                client.holeCount.store(k + 1, std::memory_order_release);
            }
            client.recorded += lost;
        }
        if (samples) client.nextTicks = time.ticks + samples * time.rate.denom / (Rate * time.rate.num);
    }
    if (samples) {
        client.ring->Put(static_cast<const int16_t *>(SPA_PTROFF(d.data, d.chunk->offset, void)), samples);
        client.recorded += samples;
    }
    pw_stream_queue_buffer(client.stream, buffer);
}

bool PipeWireStream(PipeWireClient &client, const char *sink, bool play)
{
    pw_init(nullptr, nullptr);
    client.loop = pw_thread_loop_new("reference", nullptr);
    pw_context *context = pw_context_new(pw_thread_loop_get_loop(client.loop),
                                         pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!context || pw_thread_loop_start(client.loop) < 0) return false;
    pw_thread_loop_lock(client.loop);
    pw_properties *props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                             play ? "Playback" : "Capture", PW_KEY_NODE_NAME,
                                             play ? "reference_tone" : "recorder", PW_KEY_TARGET_OBJECT,
                                             sink, nullptr);
    // The player asks for the library's cycle; the recorder for no latency of its own,
    // which would set the graph's cycle for every client.
    if (play) pw_properties_set(props, PW_KEY_NODE_LATENCY, NodeLatency);
    else pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
    static pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = play ? OnPlay : OnRecord;
    pw_core *core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        pw_thread_loop_unlock(client.loop);
        return false;
    }
    client.stream = pw_stream_new(core, "reference", props);
    pw_stream_add_listener(client.stream, &client.listener, &events, &client);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_S16;
    format.rate = Rate;
    format.channels = 1;
    format.position[0] = SPA_AUDIO_CHANNEL_MONO;
    uint8_t space[256];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    const int result = pw_stream_connect(client.stream, play ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                                         flags, params, 1);
    pw_thread_loop_unlock(client.loop);
    return result == 0;
}

void StopPipeWire(PipeWireClient &client)
{
    pw_thread_loop_lock(client.loop);
    pw_stream_destroy(client.stream);
    pw_thread_loop_unlock(client.loop);
    pw_thread_loop_stop(client.loop);
}

void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int PlayPipeWire(const char *sink, double freq, double vol, double seconds)
{
    static PipeWireClient client;
    client.sine = {2 * M_PI * freq / Rate, 0, vol * 32767};
    if (!PipeWireStream(client, sink, true)) return 1;
    for (double waited = 0; waited < seconds && !stopping; waited += 0.05) Sleep(0.05);
    StopPipeWire(client);
    return 0;
}

int RecordPipeWire(const char *sink, const char *path)
{
    static PipeWireClient client;
    static Ring ring;
    client.ring = &ring;
    FILE *out = std::fopen(path, "wb");
    if (!out || !PipeWireStream(client, sink, false)) return 1;
    auto drain = [&] {
        const uint64_t end = ring.written.load(std::memory_order_acquire);
        for (uint64_t at = ring.read.load(std::memory_order_relaxed); at < end;) {
            const uint64_t count = std::min(end - at, Ring::Size - at % Ring::Size);  // up to the ring's end
            std::fwrite(&ring.samples[at % Ring::Size], 2, count, out);
            at += count;
        }
        ring.read.store(end, std::memory_order_release);
    };
    while (!stopping) {
        drain();
        Sleep(0.02);
    }
    StopPipeWire(client);
    drain();
    std::fclose(out);
    FILE *holes = std::fopen((std::string(path) + ".holes").c_str(), "w");
    if (!holes) return 1;
    const uint32_t count = client.holeCount.load(std::memory_order_acquire);
    for (uint32_t k = 0; k < count; ++k)
        std::fprintf(holes, "%llu %llu\n", static_cast<unsigned long long>(client.holes[k].first),
                     static_cast<unsigned long long>(client.holes[k].samples));
    if (const uint64_t lost = ring.overflowed.load())
        std::fprintf(holes, "%llu %llu\n", static_cast<unsigned long long>(ring.written.load()),
                     static_cast<unsigned long long>(lost));
    std::fclose(holes);
    return 0;
}

// PulseAudio: the library's queue (300 ms) and requests (5 ms), early requests.
struct PulseClient {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    Sine sine;
    std::atomic<int> failed{0};
};

void MakeRealTime(const char *what)
{
    sched_param param{};
    param.sched_priority = RealTimePriority;
    if (sched_setscheduler(0, SCHED_FIFO, &param) != 0)
        std::fprintf(stderr, "%s: no real-time scheduling (%s); going on without it\n", what, std::strerror(errno));
}

void OnPulseWritable(pa_stream *stream, size_t bytes, void *data)
{
    auto &client = *static_cast<PulseClient *>(data);
    while (bytes >= 2) {
        void *buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer) return;
        size &= ~size_t(1);
        client.sine.Fill(static_cast<int16_t *>(buffer), size / 2);
        pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
    }
}

void OnPulseContext(pa_context *context, void *data)
{
    auto &client = *static_cast<PulseClient *>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) MakeRealTime("reference client");  // on the loop's thread
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) client.failed = 1;
    pa_threaded_mainloop_signal(client.loop, 0);
}

void OnPulseStream(pa_stream *stream, void *data)
{
    auto &client = *static_cast<PulseClient *>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) client.failed = 1;
    pa_threaded_mainloop_signal(client.loop, 0);
}

int PlayPulse(const char *sink, double freq, double vol, double seconds)
{
    static PulseClient client;
    client.sine = {2 * M_PI * freq / Rate, 0, vol * 32767};
    client.loop = pa_threaded_mainloop_new();
    if (!client.loop || pa_threaded_mainloop_start(client.loop) < 0) return 1;
    pa_threaded_mainloop_lock(client.loop);
    client.context = pa_context_new(pa_threaded_mainloop_get_api(client.loop), "reference");
    pa_context_set_state_callback(client.context, OnPulseContext, &client);
    pa_context_connect(client.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(client.context) != PA_CONTEXT_READY && !client.failed)
        pa_threaded_mainloop_wait(client.loop);
    if (!client.failed) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
        client.stream = pa_stream_new(client.context, "reference tone", &spec, nullptr);
        pa_stream_set_state_callback(client.stream, OnPulseStream, &client);
        pa_stream_set_write_callback(client.stream, OnPulseWritable, &client);
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        buffer.tlength = Rate * 3 / 10 * 2;
        buffer.prebuf = Rate / 200 * 2;
        buffer.minreq = Rate / 200 * 2;
        buffer.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_EARLY_REQUESTS);
        pa_stream_connect_playback(client.stream, sink, &buffer, flags, nullptr, nullptr);
    }
    pa_threaded_mainloop_unlock(client.loop);
    for (double waited = 0; waited < seconds && !stopping && !client.failed; waited += 0.05) Sleep(0.05);
    const bool failed = client.failed;
    pa_threaded_mainloop_lock(client.loop);
    if (client.stream) pa_stream_disconnect(client.stream);
    pa_context_disconnect(client.context);
    pa_threaded_mainloop_unlock(client.loop);
    pa_threaded_mainloop_stop(client.loop);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const std::string server = argc > 2 ? argv[1] : "", mode = argc > 2 ? argv[2] : "";
    if (mode == "play" && argc == 7) {
        const double freq = std::atof(argv[4]), vol = std::atof(argv[5]), seconds = std::atof(argv[6]);
        if (server == "pipewire") return PlayPipeWire(argv[3], freq, vol, seconds);
        if (server == "pulse") return PlayPulse(argv[3], freq, vol, seconds);
    }
    if (server == "pipewire" && mode == "record" && argc == 5) return RecordPipeWire(argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: %s pipewire|pulse play SINK FREQ VOL SECONDS\n"
                 "       %s pipewire record SINK FILE\n",
                 argv[0], argv[0]);
    return 2;
}
