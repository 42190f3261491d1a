// SPDX-License-Identifier: MIT
// The audio output over PulseAudio's own interface, which PipeWire's pulse server speaks
// too. The server holds about 300 ms of samples, so a busy machine that holds up this
// process, or the server's main thread that carries them, does not leave it without any;
// yet it takes them in small requests, and its sink runs at about one request's latency
// (PipeWire's graph at a block of that size), not the queue's. On a change, the part not yet read by the server is written again
// from a few milliseconds past its read point, so the change is heard at once. Paused, the
// stream is corked once what was written has been played out, fade and all: the server
// then asks for nothing and may suspend its sink, and the next sound uncorks it at once.
#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "sound/audio_device.h"
#include "tones/tone_image.h"
#include "sound/tone_renderer.h"

namespace {

// What the server holds: 300 ms. PulseAudio's main thread, which passes each request and
// each write between the client and the sink, is not a real-time one: on a machine kept
// busy by other work it was seen to wait for a core for 40 to 145 ms in a second, and with
// 100 ms held its sink ran dry a dozen times in half an hour.
constexpr int64_t QueueSamples = SampleRate * 3 / 10;
constexpr int64_t RequestSamples = SampleRate / 200;  // what it asks for at a time: 5 ms
// How far past the server's read point, as last reported and carried forward by the
// clock, a change is placed: room for the report's age and for the write's trip.
constexpr int64_t ChangeMarginSamples = SampleRate / 200;
// The most samples written at once: a second rewritten (the farthest a change reaches
// back) and as much as the server asks for on top, at most twice its queue.
constexpr size_t RewriteCapacity = SampleRate + 2 * QueueSamples;

class PulseAudioDevice : public AudioDevice {
public:
    explicit PulseAudioDevice(ToneRenderer &renderer) : renderer_(renderer) {}
    ~PulseAudioDevice() override;
    bool Open();
    void Resume() override { AskPaused(false); }
    void Pause() override { AskPaused(true); }
    bool Lost() override { return lost_; }

private:
    static void OnContextState(pa_context *context, void *self);
    static void OnStreamState(pa_stream *stream, void *self);
    static void OnWritable(pa_stream *stream, size_t bytes, void *self);
    static void OnWake(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self);
    bool WaitUntilReady();
    void Write(size_t samples);
    void NoteReadPoint();
    int64_t EarliestChange();
    void FollowPause();
    void AskPaused(bool paused);
    static void WakeForChange(void *self);

    ToneRenderer &renderer_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    pa_io_event *wakeEvent_ = nullptr;
    int wake_[2] = {-1, -1};  // a pipe: a byte written asks the loop for a rewrite
    std::atomic<bool> lost_{false};
    std::atomic<bool> pauseAsked_{true};
    // On the loop's thread only.
    int64_t base_ = 0;     // the renderer's time at the stream's sample 0
    int64_t written_ = 0;  // samples written to the stream
    std::vector<int16_t> samples_;  // what is written next; sized at the opening, for good
    // The server's read point as last reported.
    int64_t readIndex_ = 0;  // samples
    timeval readStamp_{};
    bool reading_ = false;  // the stream was playing then
    bool corked_ = true;
    int64_t corkAfter_ = -1;  // while pausing: the stream is corked once played up to here
};

PulseAudioDevice::~PulseAudioDevice()
{
    renderer_.SetWake(nullptr, nullptr);
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (wakeEvent_) pa_threaded_mainloop_get_api(loop_)->io_free(wakeEvent_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

void PulseAudioDevice::OnContextState(pa_context *context, void *self)
{
    auto &device = *static_cast<PulseAudioDevice *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) device.lost_ = true;
    pa_threaded_mainloop_signal(device.loop_, 0);
}

void PulseAudioDevice::OnStreamState(pa_stream *stream, void *self)
{
    auto &device = *static_cast<PulseAudioDevice *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) device.lost_ = true;
    pa_threaded_mainloop_signal(device.loop_, 0);
}

void PulseAudioDevice::OnWritable(pa_stream *, size_t bytes, void *self)
{
    RaiseThreadPriority();
    auto &device = *static_cast<PulseAudioDevice *>(self);
    device.NoteReadPoint();
    device.Write(bytes / 2);
    device.FollowPause();
}

void PulseAudioDevice::OnWake(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
{
    char drained[64];
    while (read(fd, drained, sizeof drained) > 0) {
    }
    auto &device = *static_cast<PulseAudioDevice *>(self);
    device.NoteReadPoint();
    device.Write(0);
    device.FollowPause();
}

// Keeps the server's last reported read point, and asks for the next report.
void PulseAudioDevice::NoteReadPoint()
{
    const pa_timing_info *timing = pa_stream_get_timing_info(stream_);
    if (timing && !timing->read_index_corrupt) {
        readIndex_ = timing->read_index / 2;
        readStamp_ = timing->timestamp;
        reading_ = timing->playing != 0;
    }
    if (pa_operation *update = pa_stream_update_timing_info(stream_, nullptr, nullptr))
        pa_operation_unref(update);
}

// The renderer's time from which a change can still be heard: the read point carried
// forward to now while the stream plays, plus the margin. Changes are placed by this
// thread, just before it writes them, so a late wake-up costs time, not a broken tone.
int64_t PulseAudioDevice::EarliestChange()
{
    int64_t read = readIndex_;
    if (reading_) read += static_cast<int64_t>(pa_timeval_age(&readStamp_)) * SampleRate / 1000000;
    return base_ + read + ChangeMarginSamples;
}

// Corks the stream once a pause is asked for, nothing sounds and the server has played all
// that was written when it was asked; uncorks it as soon as a sound is asked for.
void PulseAudioDevice::FollowPause()
{
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const bool pausing = pauseAsked_ && !renderer_.Sounding();
    if (!pausing) corkAfter_ = -1;
    else if (corkAfter_ < 0) corkAfter_ = written_;
    const int64_t played = EarliestChange() - ChangeMarginSamples - base_;
    const bool cork = pausing && played >= corkAfter_;
    if (cork == corked_) return;
    if (pa_operation *done = pa_stream_cork(stream_, cork, nullptr, nullptr)) pa_operation_unref(done);
    corked_ = cork;
}

// On the keeper's thread: the loop follows the pause asked for.
void PulseAudioDevice::AskPaused(bool paused)
{
    pauseAsked_ = paused;
    WakeForChange(this);
}

// Writes what the server asked for; first, what a change made stale, from where it
// changed on, so that the server's queue stays as long as it was.
void PulseAudioDevice::Write(size_t samples)
{
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    size_t count = 0;
    const int64_t from = renderer_.RenderRewriting(base_ + written_, EarliestChange(), samples, samples_.data(),
                                                   samples_.size(), count) - base_;
    if (count == 0) return;
    const bool rewrite = from != written_;
    pa_stream_write(stream_, samples_.data(), count * 2, nullptr, rewrite ? from * 2 : 0,
                    rewrite ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE);
    written_ = from + static_cast<int64_t>(count);
}

bool PulseAudioDevice::WaitUntilReady()
{
    for (;;) {
        const pa_context_state_t context = pa_context_get_state(context_);
        if (!PA_CONTEXT_IS_GOOD(context)) return false;
        if (context == PA_CONTEXT_READY && stream_) {
            const pa_stream_state_t stream = pa_stream_get_state(stream_);
            if (!PA_STREAM_IS_GOOD(stream)) return false;
            if (stream == PA_STREAM_READY) return true;
        } else if (context == PA_CONTEXT_READY) {
            return true;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

bool PulseAudioDevice::Open()
{
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    samples_.resize(RewriteCapacity);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new(api, ApplicationName());
    bool ok = context_ != nullptr;
    if (ok) {
        pa_context_set_state_callback(context_, OnContextState, this);
        ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && WaitUntilReady();
    }
    if (ok) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, SampleRate, 1};
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");  // as PipeWire's stream, "Music"
        stream_ = pa_stream_new_with_proplist(context_, "tone", &spec, nullptr, properties);
        pa_proplist_free(properties);
        ok = stream_ != nullptr;
    }
    if (ok) {
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        buffer.tlength = QueueSamples * 2;
        buffer.prebuf = RequestSamples * 2;
        buffer.minreq = RequestSamples * 2;
        buffer.fragsize = static_cast<uint32_t>(-1);
        pa_stream_set_state_callback(stream_, OnStreamState, this);
        pa_stream_set_write_callback(stream_, OnWritable, this);
        base_ = renderer_.Now();
        wakeEvent_ = api->io_new(api, wake_[0], PA_IO_EVENT_INPUT, OnWake, this);
        // Early requests: the server asks for each request as it is played, and sets its
        // sink's latency (PipeWire: its block) to one request instead of to the queue.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_NOT_MONOTONIC | PA_STREAM_START_CORKED |
                                                          PA_STREAM_EARLY_REQUESTS);
        ok = pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) >= 0 && WaitUntilReady();
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) return false;
    renderer_.SetWake(WakeForChange, this);
    return true;
}

// On a caller's thread: has the loop place the change at once.
void PulseAudioDevice::WakeForChange(void *self)
{
    (void)!write(static_cast<PulseAudioDevice *>(self)->wake_[1], "", 1);
}

}  // namespace

std::unique_ptr<AudioDevice> OpenPulseAudioDevice(ToneRenderer &renderer)
{
    auto device = std::make_unique<PulseAudioDevice>(renderer);
    if (!device->Open()) return nullptr;
    return device;
}
