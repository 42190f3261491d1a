// SPDX-License-Identifier: MIT
// The audio output over PipeWire's own interface: a stream in its graph. Each cycle the
// graph asks the stream for one small block just before it needs it, and the block is
// rendered then, so a change is heard one cycle later; the stream converts the samples
// to the graph's rate itself. Paused, the stream is made inactive: the graph no longer
// asks it for blocks, nothing runs for it, and its sink may suspend; a change made while
// it is inactive makes it active again at once, from the caller's thread, so that it is
// asked again from the graph's next cycles on. Where another client keeps the graph
// running at a longer cycle meanwhile (1024 frames by default), the stream is first asked
// at the end of the cycle under way, and the graph takes up the stream's cycle from
// there: a start after a pause is heard up to one such cycle later than a change. Where
// nothing else plays, the sink idles, and the resumed stream starts it at once, at its
// own cycle.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/diagnostics.h"
#include "sound/outputs/outputs.h"
#include "sound/tone_renderer.h"
#include "tones/tone_image.h"

namespace {

// The graph's cycle this stream asks for: 5.3 ms.
constexpr const char *NodeLatency = "256/48000";
// The configuration PipeWire's own players use: it loads PipeWire's real-time module,
// which gives the graph's thread in this process real-time scheduling, from the
// system's limits or, as on a desktop whose user has no such right, from RTKit. A cycle
// this short is missed on a busy machine without it. Up to PipeWire 1.2 that is
// client-rt.conf; from 1.4 on client.conf loads the module itself, and client-rt.conf,
// kept for old clients, warns on the caller's stderr each time it is read.
const char *RealTimeConfig()
{
    int major = 0, minor = 0;
    std::sscanf(pw_get_library_version(), "%d.%d", &major, &minor);
    return major > 1 || (major == 1 && minor >= 4) ? "client.conf" : "client-rt.conf";
}
// How long the daemon may take to answer and to link the stream to a sink.
constexpr int64_t OpenTimeoutNs = 2 * SPA_NSEC_PER_SEC;

class PipeWireDevice : public AudioDevice {
public:
    explicit PipeWireDevice(ToneRenderer &renderer) : renderer_(renderer) {}
    ~PipeWireDevice() override;
    bool Open();
    void Resume() override { SetActive(true); }
    void Pause() override { SetActive(false); }
    bool Lost() override { return lost_; }

private:
    static void OnProcess(void *self);
    static void OnStreamState(void *self, pw_stream_state, pw_stream_state state, const char *);
    static void OnCoreError(void *self, uint32_t id, int, int, const char *);
    static void OnCoreDone(void *self, uint32_t id, int seq);
    static void OnGlobal(void *self, uint32_t, uint32_t, const char *type, uint32_t, const spa_dict *props);
    bool HasSink();
    bool WaitFor(const bool &done);
    void SetActive(bool active);
    static void WakeForChange(void *self);

    ToneRenderer &renderer_;
    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_stream *stream_ = nullptr;
    spa_hook coreListener_{};
    spa_hook streamListener_{};
    pw_core_events coreEvents_{};
    pw_stream_events streamEvents_{};
    std::atomic<bool> lost_{false};
    // Under the loop's lock, while opening.
    timespec deadline_{};
    bool hasSink_ = false;
    int syncSeq_ = 0;
    bool synced_ = false;
    bool running_ = false;
    bool active_ = true;  // under the loop's lock
};

PipeWireDevice::~PipeWireDevice()
{
    renderer_.SetWake(nullptr, nullptr);
    if (!loop_) return;
    pw_thread_loop_lock(loop_);
    if (stream_) pw_stream_destroy(stream_);  // waits for a process call under way
    if (core_) pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

// On the graph's thread: the block asked for, rendered now.
void PipeWireDevice::OnProcess(void *self)
{
    auto &device = *static_cast<PipeWireDevice *>(self);
    pw_buffer *buffer = pw_stream_dequeue_buffer(device.stream_);
    if (!buffer) return;
    spa_data &data = buffer->buffer->datas[0];
    if (!data.data) return (void)pw_stream_queue_buffer(device.stream_, buffer);
    uint64_t samples = data.maxsize / 2;
    if (buffer->requested) samples = std::min(samples, buffer->requested);
    device.renderer_.Render(static_cast<int16_t *>(data.data), samples);
    data.chunk->offset = 0;
    data.chunk->stride = 2;
    data.chunk->size = static_cast<uint32_t>(samples * 2);
    pw_stream_queue_buffer(device.stream_, buffer);
}

void PipeWireDevice::OnStreamState(void *self, pw_stream_state, pw_stream_state state, const char *error)
{
    auto &device = *static_cast<PipeWireDevice *>(self);
    if (state == PW_STREAM_STATE_ERROR) Diagnose("PipeWire: the stream failed: %s", error ? error : "no reason given");
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) device.lost_ = true;
    if (state == PW_STREAM_STATE_STREAMING) device.running_ = true;
    pw_thread_loop_signal(device.loop_, false);
}

// The daemon reports an error on the connection itself when it ends.
void PipeWireDevice::OnCoreError(void *self, uint32_t id, int, int, const char *message)
{
    auto &device = *static_cast<PipeWireDevice *>(self);
    if (id == PW_ID_CORE) Diagnose("PipeWire: %s", message);
    if (id == PW_ID_CORE) device.lost_ = true;
    pw_thread_loop_signal(device.loop_, false);
}

void PipeWireDevice::OnCoreDone(void *self, uint32_t id, int seq)
{
    auto &device = *static_cast<PipeWireDevice *>(self);
    if (id == PW_ID_CORE && seq == device.syncSeq_) device.synced_ = true;
    pw_thread_loop_signal(device.loop_, false);
}

void PipeWireDevice::OnGlobal(void *self, uint32_t, uint32_t, const char *type, uint32_t, const spa_dict *props)
{
    const char *mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && mediaClass && std::strcmp(mediaClass, "Audio/Sink") == 0)
        static_cast<PipeWireDevice *>(self)->hasSink_ = true;
}

// Whether the daemon has a sink to play to: one run for screen sharing only, beside a
// PulseAudio server, has none, and a stream would never be linked.
bool PipeWireDevice::HasSink()
{
    pw_registry *registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (!registry) return false;
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    spa_hook listener{};
    pw_registry_add_listener(registry, &listener, &events, this);
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);  // answered once every global is listed
    const bool listed = WaitFor(synced_);
    spa_hook_remove(&listener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
    return listed && hasSink_;
}

// Waits on the loop until done, the output is lost or the opening takes too long.
bool PipeWireDevice::WaitFor(const bool &done)
{
    while (!done && !lost_)
        if (pw_thread_loop_timed_wait_full(loop_, &deadline_) != 0) return false;
    return done && !lost_;
}

// A pause is passed over where a sound was asked for meanwhile: the change's wake, which
// takes the same lock, then came first.
void PipeWireDevice::SetActive(bool active)
{
    pw_thread_loop_lock(loop_);
    if (!active && renderer_.Sounding()) active = true;
    if (active != active_) pw_stream_set_active(stream_, active);
    active_ = active;
    pw_thread_loop_unlock(loop_);
}

void PipeWireDevice::WakeForChange(void *self)
{
    static_cast<PipeWireDevice *>(self)->SetActive(true);
}

bool PipeWireDevice::Open()
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { pw_init(nullptr, nullptr); });
    loop_ = pw_thread_loop_new("quelmo_wav", nullptr);
    if (!loop_) return false;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, RealTimeConfig(), nullptr), 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) return false;
    pw_thread_loop_lock(loop_);
    pw_thread_loop_get_time(loop_, &deadline_, OpenTimeoutNs);
    // Fails at once where no PipeWire daemon listens.
    core_ = pw_context_connect(context_, nullptr, 0);
    bool ok = core_ != nullptr;
    if (!ok) Diagnose("PipeWire: no daemon answers: %s", std::strerror(errno));
    if (ok) {
        coreEvents_.version = PW_VERSION_CORE_EVENTS;
        coreEvents_.done = OnCoreDone;
        coreEvents_.error = OnCoreError;
        pw_core_add_listener(core_, &coreListener_, &coreEvents_, this);
        ok = HasSink();
        if (!ok) Diagnose("PipeWire: the daemon has no sink to play to");
    }
    if (ok) {
        pw_properties *properties =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
                              "Music", PW_KEY_NODE_NAME, "quelmo_wav", PW_KEY_NODE_LATENCY, NodeLatency,
                              PW_KEY_APP_NAME, ApplicationName(), nullptr);
        if (const char *icon = ApplicationIconName()) pw_properties_set(properties, PW_KEY_APP_ICON_NAME, icon);
        stream_ = pw_stream_new(core_, "tone", properties);
        ok = stream_ != nullptr;
    }
    if (ok) {
        streamEvents_.version = PW_VERSION_STREAM_EVENTS;
        streamEvents_.state_changed = OnStreamState;
        streamEvents_.process = OnProcess;
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents_, this);
        spa_audio_info_raw format{};
        format.format = SPA_AUDIO_FORMAT_S16;
        format.rate = SampleRate;
        format.channels = 1;
        format.position[0] = SPA_AUDIO_CHANNEL_MONO;
        uint8_t space[256];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, space, sizeof space);
        const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                        PW_STREAM_FLAG_RT_PROCESS);
        ok = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0;
    }
    if (ok && !WaitFor(running_)) {  // linked to a sink and running
        Diagnose("PipeWire: the stream did not start playing within %lld s",
                 static_cast<long long>(OpenTimeoutNs / SPA_NSEC_PER_SEC));
        ok = false;
    }
    if (ok) pw_stream_set_active(stream_, active_ = false);  // paused, as an output opens
    pw_thread_loop_unlock(loop_);
    if (ok) renderer_.SetWake(WakeForChange, this);
    return ok;
}

}  // namespace

std::unique_ptr<AudioDevice> OpenPipeWireDevice(ToneRenderer &renderer)
{
    auto device = std::make_unique<PipeWireDevice>(renderer);
    if (!device->Open()) return nullptr;
    return device;
}
